// The rewrites of delete, sort and check --repair when any file-system call
// of the whole command fails or the process dies at it: the list is the
// old file or the new one, whole, and liste.bak is the old backup or the
// old list, whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "cli/list.h"
#include "platform/dos_files.h"
#include "tests/cli/cli_test.h"
#include "tests/support/file_calls.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_test::FormRecord;
using cli_test::Korventa;
using testing_support::CallLog;
using testing_support::ListFile;
using testing_support::RecordedFileCalls;
using testing_support::Slurp;
using testing_support::Spit;

const std::string kPreviousBackup = "the backup of an earlier rewrite\r\n";

// The three rewriting commands, each on a list it changes.
struct Rewrite {
    const char* name;
    std::vector<std::string> args;
};
const Rewrite kRewrites[] = {
    {"delete", {"delete", "--yes", "Adler"}},
    {"sort", {"sort"}},
    {"repair", {"check", "--repair"}},
};

// The list after the next open, which puts back a change a crash cut off.
std::string ListAfterRecovery() {
    if (std::filesystem::exists("liste.dat")) pc::CloseFile(pc::OpenForInput("liste.dat"));
    return ListFile();
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class Rewrites : public ::testing::Test {
protected:
    void SetUp() override { store::SetListPath("liste.dat"); }
    // A list that each command changes: unsorted, with one address to
    // delete, and a value in the Windows code page to repair.
    void MakeList(long records = 3) {
        std::remove("liste.dat");
        std::vector<store::AddressRecord> people;
        for (long i = 0; i < records; ++i)
            people.push_back(FormRecord("ZANDER" + std::string(i ? std::to_string(i) : ""), "ZOE", "12345", "ORT",
                                        "WEG " + std::to_string(i), ""));
        people.push_back(FormRecord("ADLER", "AXEL", "", "", "", ""));
        store::AppendAddresses(people);
        std::string bytes = ListFile() + cli_test::StoredBytes({"M\xdcLLER", "", "", "", "", ""});
        Spit("liste.dat", bytes);
        Spit("liste.bak", kPreviousBackup);
        old = bytes;
    }
    // What the command writes when nothing fails.
    std::string Expected(const Rewrite& rewrite) {
        testing_support::TempDir other;
        Spit("liste.dat", old);
        EXPECT_EQ(Korventa(rewrite.args).status, 0) << rewrite.name;
        return ListFile();
    }
    static std::vector<std::string> HiddenFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename().string());
        return names;
    }
    testing_support::TempDir dir;
    std::string old;
};

TEST_F(Rewrites, EveryFailingCallLeavesTheListAsItWasAndSaysWhy) {
    for (const Rewrite& rewrite : kRewrites) {
        SCOPED_TRACE(rewrite.name);
        MakeList();
        const std::string expected = Expected(rewrite);
        long calls = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            MakeList();
            cli_test::Outcome outcome;
            std::vector<std::string> log;
            {
                RecordedFileCalls failing(n, ENOSPC);
                outcome = Korventa(rewrite.args);
                calls = CallLog().count;
                log = CallLog().calls;
            }
            if (calls < n) break;  // ran through before the n-th call
            const std::string call = log[size_t(n - 1)];
            SCOPED_TRACE(call);
            const std::optional<std::string> backup = Slurp("liste.bak");
            if (outcome.status == 0) {
                // A call done for good measure only (tidying up): the rewrite is whole.
                EXPECT_EQ(ListFile(), expected);
                EXPECT_EQ(backup, old);
            } else {
                EXPECT_EQ(outcome.status, 1);
                EXPECT_EQ(ListFile(), old);
                EXPECT_TRUE(backup == kPreviousBackup || backup == old) << backup.value_or("(none)");
                // One line, about the file that failed, with its cause.
                EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
                EXPECT_EQ(outcome.err.find("(error "), std::string::npos) << outcome.err;
                const bool aboutBackup = StartsWith(outcome.err, "korventa: liste.bak: ");
                EXPECT_TRUE(aboutBackup || StartsWith(outcome.err, "korventa: liste.dat: ")) << outcome.err;
                if (call.find(" .liste.bak.") != std::string::npos || call == "renameat liste.bak") {
                    EXPECT_TRUE(aboutBackup) << outcome.err;
                    EXPECT_EQ(backup, kPreviousBackup);
                }
                if (call.find("liste.dat") != std::string::npos) {
                    EXPECT_FALSE(aboutBackup) << outcome.err;
                }
                // A change that could not even be begun leaves the backup of the one before.
                for (const char* journal :
                     {"openat .liste.dat.journal", "pwrite .liste.dat.journal", "fsync .liste.dat.journal"})
                    if (call == journal) {
                        EXPECT_EQ(backup, kPreviousBackup);
                    }
                if (call.rfind("pwrite ", 0) == 0) {
                    EXPECT_NE(outcome.err.find("no room left on the disk; nothing written, the list is as it was\n"),
                              std::string::npos)
                        << outcome.err;
                }
            }
            // What a failure left is gone after the next rewrite.
            MakeList();
            EXPECT_EQ(Korventa(rewrite.args).status, 0);
            EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
        }
        std::printf("%s: each of its %ld file-system calls failed once\n", rewrite.name, calls);
        EXPECT_GT(calls, 20);
    }
}

// The process ends at a call, or the power goes there (and what was not
// synced is lost too).
class RewritesCrash : public Rewrites, public ::testing::WithParamInterface<testing_support::Crash> {};

TEST_P(RewritesCrash, ACrashAtEveryCallLeavesOldOrNewFilesWhole) {
    const testing_support::Crash crash = GetParam();
    for (const Rewrite& rewrite : kRewrites) {
        SCOPED_TRACE(rewrite.name);
        MakeList();
        const std::string expected = Expected(rewrite);
        ASSERT_NE(expected, old);
        long n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            MakeList();
            if (!testing_support::CrashedAtCall(
                    n, [&] { Korventa(rewrite.args); }, crash)) {
                EXPECT_EQ(ListFile(), expected);
                EXPECT_EQ(Slurp("liste.bak"), old);
                break;
            }
            // The backup is renamed into place whole; the list is whole once
            // the next open has put back a change that was cut off.
            const std::optional<std::string> backup = Slurp("liste.bak");
            EXPECT_TRUE(backup == kPreviousBackup || backup == old) << backup.value_or("(none)");
            const std::string list = ListAfterRecovery();
            EXPECT_TRUE(list == old || list == expected) << list;
            if (list == expected) {
                EXPECT_EQ(backup, old);  // the backup is there before the list changes
            }
            // The next rewrite goes through and removes what the crash left.
            if (list == old) {
                EXPECT_EQ(Korventa(rewrite.args).status, 0);
            }
            EXPECT_EQ(ListFile(), expected);
            EXPECT_EQ(HiddenFiles(), std::vector<std::string>{});
        }
        std::printf("%s: a crash at each of its %ld file-system calls\n", rewrite.name, n - 1);
        EXPECT_GT(n, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(, RewritesCrash,
                         ::testing::Values(testing_support::Crash::ProcessEnds, testing_support::Crash::PowerCut),
                         testing_support::kCrashNames);

// The backup is on the disk, under its name, before the list is touched.
TEST_F(Rewrites, TheBackupIsSyncedAndInPlaceBeforeTheListChanges) {
    MakeList();
    std::vector<std::string> log;
    {
        RecordedFileCalls recorded;
        ASSERT_EQ(Korventa({"sort"}).status, 0);
        log = CallLog().calls;
    }
    std::string all;
    for (const std::string& call : log) all += call + "\n";
    const std::string hidden = ".liste.bak." + std::to_string(getpid()) + "-0.tmp";
    EXPECT_TRUE(
        testing_support::InOrder(log, {"openat .liste.dat.journal", "fsync .liste.dat.journal", "pwrite " + hidden,
                                       "fsync " + hidden, "renameat liste.bak", "fsync .", "pwrite liste.dat"}))
        << all;
    // Nothing is written to the list before the backup's directory entry is synced.
    EXPECT_LT(testing_support::IndexOf(log, "renameat liste.bak"), testing_support::IndexOf(log, "pwrite liste.dat"));
}

TEST_F(Rewrites, TheBackupHasTheListsPermissions) {
    const mode_t previous = umask(022);
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        MakeList();
        ASSERT_EQ(chmod("liste.dat", mode), 0);
        ASSERT_EQ(Korventa({"sort"}).status, 0);
        struct stat st;
        ASSERT_EQ(stat("liste.bak", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        ASSERT_EQ(stat("liste.dat", &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);  // rewritten in place
    }
    umask(previous);
}

// Each cause in its own words, in both languages; a failed backup names
// the backup.
TEST_F(Rewrites, TheCauseOfAFailureIsTold) {
    struct Case {
        const char* only;
        long failAt;  // of the calls of that name: the first two writes are the list's journal, the third the backup's
        int error;
        const char* english;
        const char* german;
    } cases[] = {
        {"pwrite", 3, ENOSPC, "korventa: liste.bak: no room left on the disk; nothing written, the list is as it was\n",
         "korventa: liste.bak: kein Platz mehr auf dem Datenträger; nichts geschrieben, die Liste ist unverändert\n"},
        {"renameat", 1, EACCES,
         "korventa: liste.bak: permission denied (the file or its directory); nothing written, the list is as it was\n",
         "korventa: liste.bak: Zugriff verweigert (die Datei oder ihr Verzeichnis); nichts geschrieben, die Liste ist "
         "unverändert\n"},
        {"fsync", 3, EIO, "korventa: liste.bak: write error; nothing written, the list is as it was\n",
         "korventa: liste.bak: Schreibfehler; nichts geschrieben, die Liste ist unverändert\n"},
        {"pwrite", 1, EDQUOT,
         "korventa: liste.dat: the disk quota is used up; nothing written, the list is as it was\n",
         "korventa: liste.dat: das Kontingent auf dem Datenträger ist erschöpft; nichts geschrieben, die Liste ist "
         "unverändert\n"},
        {"pwrite", 1, EROFS,
         "korventa: liste.dat: the file system is read-only; nothing written, the list is as it was\n",
         "korventa: liste.dat: das Dateisystem ist schreibgeschützt; nichts geschrieben, die Liste ist unverändert\n"},
        {"pwrite", 1, ESTALE,
         "korventa: liste.dat: the network drive has lost the file (stale file handle); nothing written, the list is "
         "as it was\n",
         "korventa: liste.dat: das Netzlaufwerk hat die Datei verloren (veraltetes Datei-Handle); nichts geschrieben, "
         "die Liste ist unverändert\n"},
        {"pread", 1, EIO, "korventa: liste.dat: read error\n", "korventa: liste.dat: Lesefehler\n"},
    };
    for (const Case& c : cases) {
        for (bool german : {false, true}) {
            SCOPED_TRACE(std::string(c.only) + " " + std::to_string(c.failAt) + " " + std::strerror(c.error));
            MakeList();
            cli_test::Outcome outcome;
            {
                std::optional<cli_test::GermanMessages> language;
                if (german) language.emplace();
                RecordedFileCalls failing(c.failAt, c.error, false, c.only);
                outcome = Korventa({"sort"});
            }
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.err, german ? c.german : c.english);
            EXPECT_EQ(ListFile(), old);
        }
    }
}

TEST_F(Rewrites, AListInUseOrReadOnlyIsNotRewrittenNorItsBackup) {
    MakeList();
    const std::string expected = Expected(kRewrites[1]);
    int16_t reader = pc::OpenForInput("liste.dat");  // another program reads it
    cli_test::Outcome busy = Korventa({"sort"});
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(
        busy.err,
        "korventa: liste.dat: another program is reading the list (addrman?); nothing written, please try again\n");
    EXPECT_EQ(ListFile(), old);
    EXPECT_EQ(Slurp("liste.bak"), kPreviousBackup);  // a refused rewrite keeps the backup there was
    pc::CloseFile(reader);
    EXPECT_EQ(Korventa({"sort"}).status, 0);
    EXPECT_EQ(ListFile(), expected);

    MakeList();
    ASSERT_EQ(chmod("liste.dat", 0444), 0);
    cli_test::Outcome readOnly = Korventa({"delete", "--yes", "Adler"});
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(readOnly.err,
              "korventa: liste.dat: read-only (the file or its file system); nothing written, the list is as it was\n");
    EXPECT_EQ(ListFile(), old);
    EXPECT_EQ(Slurp("liste.bak"), kPreviousBackup);
}

// --file in another directory: the backup, the journal and the locks are
// beside that file, and a crash there is put right by the next open.
TEST_F(Rewrites, AListInAnotherDirectory) {
    MakeList();
    const std::string expected = Expected(kRewrites[1]);
    std::filesystem::create_directories("a/b");
    std::filesystem::rename("liste.dat", "a/b/adressen");
    std::filesystem::remove("liste.bak");
    const std::string path = "a/b/adressen";
    ASSERT_EQ(Korventa({"--file", path, "sort"}).status, 0);
    EXPECT_EQ(Slurp(path), expected);
    EXPECT_EQ(Slurp("a/b/adressen.bak"), old);
    std::vector<std::string> here;
    for (const auto& entry : std::filesystem::directory_iterator(".")) here.push_back(entry.path().filename().string());
    EXPECT_EQ(here, std::vector<std::string>{"a"});

    Spit(path, old);
    std::vector<std::string> log;
    {
        RecordedFileCalls recorded;
        ASSERT_EQ(Korventa({"--file", path, "sort"}).status, 0);
        log = CallLog().calls;
    }
    EXPECT_TRUE(
        testing_support::InOrder(log, {"openat .adressen.journal", "renameat adressen.bak", "pwrite adressen"}));

    // Cut off while the list itself is being written, behind its journal.
    Spit(path, old);
    const long change = testing_support::IndexOf(log, "pwrite adressen");
    ASSERT_GT(change, 0);
    ASSERT_TRUE(testing_support::CrashedAtCall(change + 2, [&] { Korventa({"--file", path, "sort"}); }));
    EXPECT_TRUE(std::filesystem::exists("a/b/.adressen.journal"));
    cli_test::Outcome found = Korventa({"--file", std::filesystem::absolute(path).string(), "find", "Adler"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(Slurp(path), old);  // put back by that reader
    EXPECT_FALSE(std::filesystem::exists("a/b/.adressen.journal"));
    EXPECT_EQ(Korventa({"--file", "../" + dir.path.filename().string() + "/" + path, "sort"}).status, 0);
    EXPECT_EQ(Slurp(path), expected);
}

// Killed for real (SIGKILL, which nothing can hold off) while the new
// backup or the list's journal is being written: waited for by the
// creation of the hidden file, then killed.
TEST_F(Rewrites, KilledWhileWritingLeavesOldOrNewFilesWhole) {
    const Rewrite& sort = kRewrites[1];
    MakeList(10000);
    const std::string expected = Expected(sort);
    for (const char* prefix : {".liste.bak.", ".liste.dat."}) {
        MakeList(10000);
        int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, ".", IN_CREATE), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(watch);
            _exit(Korventa(sort.args).status);
        }
        ASSERT_GT(pid, 0);
        bool seen = false;
        alignas(inotify_event) char buffer[4096];
        while (!seen) {
            ssize_t n = read(watch, buffer, sizeof buffer);  // blocks until something is created
            if (n <= 0) break;
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if (event->len && std::string(event->name).rfind(prefix, 0) == 0) seen = true;
                p += sizeof(inotify_event) + event->len;
            }
        }
        close(watch);
        EXPECT_TRUE(seen) << prefix;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        std::optional<std::string> backup = Slurp("liste.bak");
        EXPECT_TRUE(backup == kPreviousBackup || backup == old) << prefix;
        std::string list = ListAfterRecovery();
        EXPECT_TRUE(list == old || list == expected) << prefix;
    }
}

}  // namespace

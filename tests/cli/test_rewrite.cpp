// The rewrites of delete, sort and check --repair when the disk fails or
// the process dies in the middle: the list is the old file or the new
// one, whole, and liste.bak is the old backup or the old list, whole.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "cli/list.h"
#include "platform/dos_files.h"
#include "tests/cli/cli_test.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_test::FormRecord;
using cli_test::Korventa;
using testing_support::ListFile;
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

class Rewrites : public ::testing::Test {
protected:
    void SetUp() override {
        cli::SetLanguage(cli::Language::English);
        store::SetListPath("liste.dat");
    }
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
    static bool NoTemporaryFiles() {
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().filename().string()[0] == '.') return false;
        return true;
    }
    testing_support::TempDir dir;
    std::string old;
};

TEST_F(Rewrites, AFailingRewriteLeavesTheListAsItWas) {
    for (const Rewrite& rewrite : kRewrites) {
        for (pc::ReplaceStep step : {pc::ReplaceStep::CreateTemp, pc::ReplaceStep::WriteTemp, pc::ReplaceStep::SyncTemp,
                                     pc::ReplaceStep::Rename}) {
            MakeList();
            pc::InjectReplaceFault(step, ENOSPC);
            cli_test::Outcome outcome = Korventa(rewrite.args);
            EXPECT_EQ(outcome.status, 1) << rewrite.name << " " << int(step);
            EXPECT_NE(outcome.err.find("could not be written (disk full?); the list is as it was"), std::string::npos)
                << rewrite.name << outcome.err;
            EXPECT_EQ(ListFile(), old) << rewrite.name << " " << int(step);
            EXPECT_EQ(Slurp("liste.bak"), old) << rewrite.name;  // the backup was written first, whole
            EXPECT_TRUE(NoTemporaryFiles()) << rewrite.name;
        }
    }
}

TEST_F(Rewrites, AFailingBackupStopsTheRewriteBeforeTheListIsTouched) {
    for (const Rewrite& rewrite : kRewrites) {
        for (cli::BackupStep step : {cli::BackupStep::CreateTemp, cli::BackupStep::WriteTemp, cli::BackupStep::SyncTemp,
                                     cli::BackupStep::Rename}) {
            MakeList();
            cli::InjectBackupFault(step, ENOSPC);
            cli_test::Outcome outcome = Korventa(rewrite.args);
            EXPECT_EQ(outcome.status, 1) << rewrite.name << " " << int(step);
            EXPECT_EQ(ListFile(), old) << rewrite.name << " " << int(step);
            EXPECT_EQ(Slurp("liste.bak"), kPreviousBackup) << rewrite.name << " " << int(step);
            EXPECT_TRUE(NoTemporaryFiles()) << rewrite.name;
        }
    }
}

// Runs the command in a child that `arm` sets up to die somewhere inside;
// returns its exit code (99 from an injected crash), or -signal.
int RunInChild(const Rewrite& rewrite, const std::function<void()>& arm) {
    pid_t pid = fork();
    if (pid == 0) {
        arm();
        int status = Korventa(rewrite.args).status;
        _exit(status);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST_F(Rewrites, ACrashAtAnyStepLeavesOldOrNewFilesWhole) {
    for (const Rewrite& rewrite : kRewrites) {
        MakeList();
        const std::string expected = Expected(rewrite);
        ASSERT_NE(expected, old);
        struct Point {
            const char* where;
            std::function<void()> arm;
            bool listIsNew, backupIsNew;
        } points[] = {
            {"backup: create", [] { cli::InjectBackupFault(cli::BackupStep::CreateTemp, -1); }, false, false},
            {"backup: write", [] { cli::InjectBackupFault(cli::BackupStep::WriteTemp, -1); }, false, false},
            {"backup: sync", [] { cli::InjectBackupFault(cli::BackupStep::SyncTemp, -1); }, false, false},
            {"backup: rename", [] { cli::InjectBackupFault(cli::BackupStep::Rename, -1); }, false, false},
            {"list: create", [] { pc::InjectReplaceFault(pc::ReplaceStep::CreateTemp, -1); }, false, true},
            {"list: write", [] { pc::InjectReplaceFault(pc::ReplaceStep::WriteTemp, -1); }, false, true},
            {"list: sync", [] { pc::InjectReplaceFault(pc::ReplaceStep::SyncTemp, -1); }, false, true},
            {"list: rename", [] { pc::InjectReplaceFault(pc::ReplaceStep::Rename, -1); }, false, true},
            {"list: directory sync", [] { pc::InjectReplaceFault(pc::ReplaceStep::SyncDirectory, -1); }, true, true},
        };
        for (const Point& point : points) {
            MakeList();
            EXPECT_EQ(RunInChild(rewrite, point.arm), 99) << rewrite.name << ", " << point.where;
            EXPECT_EQ(ListFile(), point.listIsNew ? expected : old) << rewrite.name << ", " << point.where;
            EXPECT_EQ(Slurp("liste.bak"), point.backupIsNew ? old : kPreviousBackup) << rewrite.name << ", " << point.where;
        }
    }
}

// Killed for real (SIGKILL, which nothing can hold off) while the new
// backup or the new list is being written: waited for by the creation of
// the temporary file, then killed.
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
        std::string list = ListFile();
        EXPECT_TRUE(list == old || list == expected) << prefix;
        std::optional<std::string> backup = Slurp("liste.bak");
        EXPECT_TRUE(backup == kPreviousBackup || backup == old) << prefix;
    }
}

}  // namespace

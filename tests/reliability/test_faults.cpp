// Faults from outside: a full disk while appending and while rewriting,
// a list file that vanishes between two functions, a cut-short record and
// a file holding only the end-of-file mark. What the user is told and what
// stays on disk.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "browse/list_view.h"
#include "browse/print.h"
#include "browse/search.h"
#include "dialogs/edit_dialog.h"
#include "dialogs/entry_dialog.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "store/address.h"
#include "tests/reliability/reliability.h"
#include "tests/support/file_calls.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace reliability;

// Every record of the list file, by the item rule, up to the first one cut short.
std::vector<store::AddressRecord> ReadAll() {
    std::vector<store::AddressRecord> records;
    store::AddressReader reader;
    reader.open();
    try {
        while (!reader.atEnd()) {
            store::AddressRecord record;
            reader.next(record);
            records.push_back(record);
        }
    } catch (const pc::RunTimeError&) {
    }
    reader.close();
    return records;
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override { StartProgram(); }
    testing_support::TempDir dir;
};

// Runs program in a child process, after `before` (a file-size limit, another
// user); returns screen rows 9 and 10 as the child saw them when the
// program waited for a key, or when it returned.
std::vector<std::string> RunInChild(const std::function<void()>& before, const std::function<void()>& program) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        before();
        script::Run(program);
        std::string rows = script::Row(9) + "\n" + script::Row(10) + "\n";
        ssize_t ignored = write(pipeEnds[1], rows.data(), rows.size());
        (void)ignored;
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<std::string> rows;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(text.substr(start, end - start));
    return rows;
}

// Files may not grow beyond `limit` bytes; SIGXFSZ as a shell leaves it.
std::vector<std::string> RunWithFileSizeLimit(rlim_t limit, const std::function<void()>& program) {
    return RunInChild(
        [limit] {
            signal(SIGXFSZ, SIG_DFL);
            rlimit rl{limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        },
        program);
}

// As user and group 65534 (nobody).
std::vector<std::string> RunAsNobody(const std::function<void()>& program) {
    return RunInChild(
        [] {
            if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(1);
        },
        program);
}

void TypeAnAddressAndSave() {
    script::Type("neumann");
    script::AltKey('o');
}

void ChangeTheFirstAddressAndSave() {
    script::Type("sch");
    script::Key(key::Enter);
    script::Type("schmidt-lauterbach");
    script::AltKey('o');
}

TEST_F(Faults, AFullDiskKeepsTheOldFileAndTellsTheUser) {
    struct Case {
        const char* what;
        std::function<void()> keys;
        void (*program)();
    } cases[] = {
        {"Aufnehmen appends", TypeAnAddressAndSave, dialogs::RunEntryDialog},
        {"Editieren rewrites", ChangeTheFirstAddressAndSave, dialogs::RunEditDialog},
    };
    const std::string old = Record("SCHMID") + Record("MEIER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteList(old);
        c.keys();
        // Room for part of an address more, never for a whole one.
        std::vector<std::string> rows = RunWithFileSizeLimit(old.size() + 5, c.program);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NE(rows[0].find("Kein Platz mehr für die Liste !"), std::string::npos) << rows[0];
        EXPECT_NE(rows[1].find("Nichts gespeichert, weiter mit Taste"), std::string::npos) << rows[1];
        EXPECT_EQ(ListFile(), old);
        auto entries =
            std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 1) << "no temporary file is left behind";
    }
}

// What keeps an address from being saved is said as such, and the file
// stays as it was.
TEST_F(Faults, ASaveThatCannotBeMadeSaysWhy) {
    const std::string old = Record("SCHMID") + Record("MEIER");
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool asNobody;
        std::string message;
    } cases[] = {
        {"read-only list", [&] { WriteList(old), chmod("liste.dat", 0444); }, false, "Liste ist schreibgeschützt !"},
        {"a directory", [] { std::filesystem::create_directory("liste.dat"); }, false,
         "Liste ist keine normale Datei !"},
        {"a FIFO", [] { mkfifo("liste.dat", 0666); }, false, "Liste ist keine normale Datei !"},
        {"a link to /dev/zero", [] { symlink("/dev/zero", "liste.dat"); }, false, "Liste ist keine normale Datei !"},
        {"another user's list", [&] { WriteList(old), chmod("liste.dat", 0644), chmod(".", 0777); }, true,
         "Zugriff auf die Liste verweigert !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && geteuid() != 0) continue;
        using Step = void (*)();
        const std::pair<Step, Step> saves[] = {{TypeAnAddressAndSave, dialogs::RunEntryDialog},
                                               {ChangeTheFirstAddressAndSave, dialogs::RunEditDialog}};
        for (auto [keys, program] : saves) {
            testing_support::TempDir here;
            SetUp();
            c.setup();
            const bool regular = std::filesystem::is_regular_file("liste.dat");
            if (!regular && program == dialogs::RunEditDialog) continue;  // nothing to change
            keys();
            std::vector<std::string> rows = c.asNobody ? RunAsNobody(program) : RunInChild([] {}, program);
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_NE(rows[0].find(c.message), std::string::npos) << rows[0];
            EXPECT_NE(rows[1].find("Nichts gespeichert, weiter mit Taste"), std::string::npos) << rows[1];
            if (regular) {
                EXPECT_EQ(ListFile(), old);
            }
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()),
                      1);
        }
    }
}

// "Ansehen" and "Suchen" say why they show nothing.
TEST_F(Faults, AListThatCannotBeReadIsToldWhy) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool asNobody;
        std::string message;
    } cases[] = {
        {"a directory", [] { std::filesystem::create_directory("liste.dat"); }, false,
         "Liste ist keine normale Datei !"},
        {"a FIFO", [] { mkfifo("liste.dat", 0666); }, false, "Liste ist keine normale Datei !"},
        {"a link to /dev/zero", [] { symlink("/dev/zero", "liste.dat"); }, false, "Liste ist keine normale Datei !"},
        {"a list the user may not read", [] { WriteList(Record("SCHMID")), chmod("liste.dat", 0600); }, true,
         "Zugriff auf die Liste verweigert !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && geteuid() != 0) continue;
        using Step = void (*)();
        for (Step program : {Step(browse::ShowAddressList), Step(browse::FindAddress)}) {
            testing_support::TempDir here;
            if (c.asNobody) chmod(".", 0777);
            SetUp();
            c.setup();
            if (program == browse::FindAddress) {
                script::Type("sch");
                script::Key(key::Enter);
            }
            std::vector<std::string> rows = c.asNobody ? RunAsNobody(program) : RunInChild([] {}, program);
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_NE(rows[0].find(c.message), std::string::npos) << rows[0];
            EXPECT_NE(rows[1].find("Weiter mit Taste"), std::string::npos) << rows[1];
        }
    }
}

// A disk that cannot be read is not a printer that is switched off.
TEST_F(Faults, AReadErrorIsToldAsSuch) {
    WriteList(Record("SCHMID") + "\"KURZ\"\r\n");
    {
        testing_support::RecordedFileCalls failing(1, EIO, false, "pread");
        EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::RunEnd::WaitedForInput);
    }
    EXPECT_EQ(script::Text(9, 25, 25), "Lesefehler in der Liste !");
    EXPECT_EQ(script::Text(10, 30, 16), "Weiter mit Taste");

    // Finding where to append cannot read the file: nothing is appended.
    SetUp();
    TypeAnAddressAndSave();
    {
        testing_support::RecordedFileCalls failing(2, EIO, false, "pread");
        EXPECT_EQ(script::Run(dialogs::RunEntryDialog).outcome, script::RunEnd::WaitedForInput);
    }
    EXPECT_EQ(script::Text(9, 25, 25), "Lesefehler in der Liste !");
    EXPECT_EQ(ListFile(), Record("SCHMID") + "\"KURZ\"\r\n");
}

// "Editieren" writes into the list file itself: a link to it stays a link,
// a second name for it sees the change, its owner and mode stay.
TEST_F(Faults, EditierenKeepsTheListTheSameFile) {
    const std::string old = Record("SCHMID") + Record("MEIER");
    for (const char* how : {"symbolic link", "hard link"}) {
        SCOPED_TRACE(how);
        testing_support::TempDir here;
        SetUp();
        std::filesystem::create_directory("elsewhere");
        std::ofstream("elsewhere/list", std::ios::binary) << old;
        chmod("elsewhere/list", 0640);
        if (std::string(how) == "symbolic link")
            ASSERT_EQ(symlink("elsewhere/list", "liste.dat"), 0);
        else
            ASSERT_EQ(link("elsewhere/list", "liste.dat"), 0);
        struct stat before {};
        stat("elsewhere/list", &before);
        ChangeTheFirstAddressAndSave();
        script::Run(dialogs::RunEditDialog);
        const std::string changed = testing_support::Slurp("elsewhere/list").value_or("");
        EXPECT_EQ(changed.substr(0, 10), "\"SCHMIDT-L");
        EXPECT_EQ(changed.substr(changed.size() - Record("MEIER").size()), Record("MEIER"));
        EXPECT_EQ(ListFile(), changed);
        struct stat after {
        }, name{};
        stat("elsewhere/list", &after);
        lstat("liste.dat", &name);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(S_ISLNK(name.st_mode), std::string(how) == "symbolic link");
        // Later addresses go to the same file.
        SetUp();
        TypeAnAddressAndSave();
        script::Run(dialogs::RunEntryDialog);
        EXPECT_NE(testing_support::Slurp("elsewhere/list")->find("NEUMANN"), std::string::npos);
    }
}

// After a run of end-of-file marks longer than 256 bytes, a saved address
// is found and shown like any other.
TEST_F(Faults, AnAddressSavedAfterManyEndOfFileMarksIsSeen) {
    WriteList(Record("SCHMID") + std::string(300, '\x1a'));
    TypeAnAddressAndSave();
    script::Run(dialogs::RunEntryDialog);
    SetUp();
    script::Type("neum");
    script::Key(key::Enter);
    EXPECT_EQ(script::Run(browse::FindAddress).outcome, script::RunEnd::WaitedForInput);
    EXPECT_NE(script::Row(10).find("NEUMANN"), std::string::npos) << script::Row(10);
    SetUp();
    script::Run(browse::ShowAddressList);
    EXPECT_NE(script::Screen().find("\"NEUMANN\""), std::string::npos);
}

// The hidden copy an "Editieren" killed with kill -9 left behind goes with
// the next save; one of a program still running stays.
TEST_F(Faults, ACopyLeftByAKilledEditIsRemoved) {
    WriteList(Record("SCHMID"));
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string left = ".liste.dat." + std::to_string(gone) + "-0.tmp";
    const std::string running = ".liste.dat." + std::to_string(getppid()) + "-0.tmp";
    std::ofstream(left, std::ios::binary) << Record("SCHMID");
    std::ofstream(running, std::ios::binary) << Record("SCHMID");
    ChangeTheFirstAddressAndSave();
    script::Run(dialogs::RunEditDialog);
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(running));
}

// In a directory like /tmp, a liste.dat link that somebody else planted is
// not followed, so a save cannot land in a file of theirs choosing.
TEST_F(Faults, APlantedLinkInASharedDirectoryIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
    std::filesystem::create_directory("shared");
    chmod("shared", 01777);
    std::ofstream("victim", std::ios::binary) << "secret\r\n";
    symlink("../victim", "shared/liste.dat");
    lchown("shared/liste.dat", 1234, 1234);
    std::filesystem::current_path("shared");
    TypeAnAddressAndSave();
    std::vector<std::string> rows = RunInChild([] {}, dialogs::RunEntryDialog);
    std::filesystem::current_path("..");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find("Zugriff auf die Liste verweigert !"), std::string::npos) << rows[0];
    EXPECT_EQ(testing_support::Slurp("victim"), "secret\r\n");
}

TEST_F(Faults, AListFileThatVanishesBetweenTwoFunctions) {
    WriteList(Record("SCHMID"));
    script::Key(key::Esc);
    ASSERT_EQ(script::Run(browse::ShowAddressList).outcome, script::RunEnd::Returned);
    std::filesystem::remove("liste.dat");

    // Aufnehmen starts a new file with just the new address.
    script::Type("neumann");
    script::AltKey('o');
    script::Keys({key::Esc, key::Esc});  // the fresh form, then the saved one
    EXPECT_EQ(script::Run(dialogs::RunEntryDialog).outcome, script::RunEnd::Returned);
    store::AddressReader reader;
    reader.open();
    store::AddressRecord record;
    reader.next(record);
    EXPECT_EQ(record.name, "NEUMANN");
    EXPECT_TRUE(reader.atEnd());
    reader.close();

    // Drucken without the file: the prompt, then the message
    // before the program ends.
    std::filesystem::remove("liste.dat");
    script::Key(key::Enter);
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(script::Text(9, 28, 22), "Datei nicht gefunden !");
    EXPECT_TRUE(script::Printed().empty());
    EXPECT_FALSE(std::filesystem::exists("liste.dat"));
}

// Appending after a damaged end must not shift the new address's items.
TEST_F(Faults, AnAddressAppendedAfterADamagedEndReadsBackWhole) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* first;  // name of the first record read back
    } cases[] = {
        {"only the end-of-file mark", "\x1a", "NEUMANN"},
        {"end-of-file marks after a record", Record("SCHMID") + "\x1a\x1a", "SCHMID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteList(c.bytes);
        script::Type("neumann");
        script::AltKey('o');
        script::Keys({key::Esc, key::Esc});
        ASSERT_EQ(script::Run(dialogs::RunEntryDialog).outcome, script::RunEnd::Returned);
        std::vector<store::AddressRecord> records = ReadAll();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().name, "NEUMANN");
        EXPECT_EQ(records.back().vorname, "");
        EXPECT_EQ(records.back().plz, "     ");
        EXPECT_EQ(records.front().name, c.first);
    }
}

// After a record cut short in the middle of an item, the new address's
// first quote would close the open item and every item of the new address
// would read back one place off; the store ends the broken record first.
TEST_F(Faults, AnAddressAppendedAfterARecordCutShortReadsBackWhole) {
    WriteList(Record("SCHMID") + "\"KURZ\"\r\n\"AN");
    script::Type("neumann");
    script::AltKey('o');
    script::Keys({key::Esc, key::Esc});
    ASSERT_EQ(script::Run(dialogs::RunEntryDialog).outcome, script::RunEnd::Returned);
    std::vector<store::AddressRecord> records = ReadAll();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().name, "NEUMANN");
    EXPECT_EQ(records.back().plz, "     ");
}

TEST_F(Faults, AFileOfOnlyTheEndOfFileMarkIsAnEmptyList) {
    WriteList("\x1a");
    script::Key(key::Esc);
    EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::RunEnd::Returned);
    script::Key(key::KeyForChar(' '));
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::Returned);
    EXPECT_EQ(script::Printed(), "");
    EXPECT_EQ(ListFile(), "\x1a");
}

// A record cut short at the end of the file (a crash of some other writer):
// every function still works, the whole records before it are intact.
TEST_F(Faults, ATruncatedLastRecordLeavesTheOthersUsable) {
    const std::string whole = Record("SCHMID") + Record("MEIER");
    WriteList(whole + "\"KURZ\"\r\n\"AN");
    script::Key(key::Esc);
    EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::RunEnd::Returned);
    script::Key(key::KeyForChar(' '));
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::RunEnd::Returned);
    EXPECT_EQ(script::Printed().substr(0, 16), "SCHMID          ");
    EXPECT_NE(script::Printed().find("MEIER"), std::string::npos);

    script::Type("mei");
    script::Key(key::Enter);
    script::Type("meier-neu");
    script::AltKey('o');
    script::Run(dialogs::RunEditDialog);
    std::string file = ListFile();
    EXPECT_EQ(file.substr(0, Record("SCHMID").size()), Record("SCHMID"));
    EXPECT_EQ(file.substr(file.size() - 11), "\"KURZ\"\r\n\"AN") << "the cut-short record is kept as it was";
}

}  // namespace

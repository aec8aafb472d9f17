// Faults from outside: a full disk while appending and while rewriting,
// a list file that vanishes between two functions, a cut-short record and
// a file holding only the end-of-file mark. What the user is told and what
// stays on disk.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "browse/list_view.h"
#include "browse/print.h"
#include "dialogs/edit_dialog.h"
#include "dialogs/entry_dialog.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "store/address.h"
#include "tests/reliability/reliability.h"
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

// Runs program in a child whose files may not grow beyond `limit` bytes
// (the kernel's full-disk error, EFBIG); returns screen rows 9 and 10 as
// the child saw them when the program waited for a key.
std::vector<std::string> RunWithFileSizeLimit(rlim_t limit, const std::function<void()>& program) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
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

TEST_F(Faults, AFullDiskKeepsTheOldFileAndTellsTheUser) {
    struct Case {
        const char* what;
        std::function<void()> keys;
        void (*program)();
    } cases[] = {
        {"Aufnehmen appends",
         [] {
             script::Type("neumann");
             script::AltKey('o');
         },
         dialogs::RunEntryDialog},
        {"Editieren rewrites",
         [] {
             script::Type("sch");
             script::Key(key::Enter);
             script::Type("schmidt-lauterbach");
             script::AltKey('o');
         },
         dialogs::RunEditDialog},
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
        EXPECT_NE(rows[0].find("Adresse nicht gespeichert !"), std::string::npos) << rows[0];
        EXPECT_NE(rows[1].find("Datenträger voll ? Weiter mit Taste"), std::string::npos) << rows[1];
        EXPECT_EQ(ListFile(), old);
        auto entries = std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 1) << "no temporary file is left behind";
    }
}

TEST_F(Faults, AListFileThatVanishesBetweenTwoFunctions) {
    WriteList(Record("SCHMID"));
    script::Key(key::Esc);
    ASSERT_EQ(script::Run(browse::ShowAddressList).outcome, script::Outcome::Returned);
    std::filesystem::remove("liste.dat");

    // Aufnehmen starts a new file with just the new address.
    script::Type("neumann");
    script::AltKey('o');
    script::Keys({key::Esc, key::Esc});  // the fresh form, then the saved one
    EXPECT_EQ(script::Run(dialogs::RunEntryDialog).outcome, script::Outcome::Returned);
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
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::Outcome::WaitedForInput);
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
        ASSERT_EQ(script::Run(dialogs::RunEntryDialog).outcome, script::Outcome::Returned);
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
    ASSERT_EQ(script::Run(dialogs::RunEntryDialog).outcome, script::Outcome::Returned);
    std::vector<store::AddressRecord> records = ReadAll();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().name, "NEUMANN");
    EXPECT_EQ(records.back().plz, "     ");
}

TEST_F(Faults, AFileOfOnlyTheEndOfFileMarkIsAnEmptyList) {
    WriteList("\x1a");
    script::Key(key::Esc);
    EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::Outcome::Returned);
    script::Key(key::KeyForChar(' '));
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::Outcome::Returned);
    EXPECT_EQ(script::Printed(), "");
    EXPECT_EQ(ListFile(), "\x1a");
}

// A record cut short at the end of the file (a crash of some other writer):
// every function still works, the whole records before it are intact.
TEST_F(Faults, ATruncatedLastRecordLeavesTheOthersUsable) {
    const std::string whole = Record("SCHMID") + Record("MEIER");
    WriteList(whole + "\"KURZ\"\r\n\"AN");
    script::Key(key::Esc);
    EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::Outcome::Returned);
    script::Key(key::KeyForChar(' '));
    EXPECT_EQ(script::Run(browse::PrintAddressList).outcome, script::Outcome::Returned);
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

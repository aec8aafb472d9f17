// "Aufnehmen": the entry form and what it appends to the list file.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "cli/commands.h"
#include "dialogs/entry_dialog.h"
#include "platform/dos_files.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "shell/addrman.h"
#include "tests/support/file_calls.h"
#include "tests/support/files.h"
#include "tests/support/records.h"
#include "tests/support/start_program.h"
#include "tests/support/temp_dir.h"
#include "tui/dialog.h"
#include "tui/menu.h"

namespace {

using testing_support::ListFile;

using testing_support::Record;

const std::string kEmptyRecord = testing_support::NameOnly("");

class EntryDialog : public ::testing::Test {
protected:
    void SetUp() override { testing_support::StartProgram(); }
    static script::RunResult Run() { return script::Run(dialogs::RunEntryDialog); }

    // Fills the six fields; a full post code moves on by itself.
    static void TypeAddress(const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            script::Type(fields[i]);
            if (!(i == 2 && fields[i].size() == 5)) script::Key(key::Tab);
        }
    }
    testing_support::TempDir dir;
};

TEST_F(EntryDialog, ShowsTheFormWithTodaysDate) {
    Run();
    EXPECT_EQ(script::Text(3, 30, 20), " Adressen aufnehmen ");
    pc::Date today = pc::CurrentDate();
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.month, today.day, today.year);
    EXPECT_EQ(script::Text(5, 61, 10), date);
    EXPECT_EQ(script::Text(7, 9, 4), "Name");
    EXPECT_EQ(script::Text(15, 9, 11), "Telefon Nr.");
    EXPECT_EQ(script::Text(20, 14, 2), "OK");
    EXPECT_EQ(script::Text(20, 28, 4), "Undo");
}

TEST_F(EntryDialog, EscInAFreshFormLeavesWithoutAFile) {
    script::Key(key::Esc);
    EXPECT_EQ(Run().outcome, script::RunEnd::Returned);
    EXPECT_FALSE(std::filesystem::exists("liste.dat"));
    EXPECT_EQ(tui::DialogDepth(), 0);
}

TEST_F(EntryDialog, OkWithNothingTypedSavesBlanksWhereTheFormattedFieldsAre) {
    script::AltKey('o');
    Run();
    EXPECT_EQ(ListFile(), kEmptyRecord);
}

TEST_F(EntryDialog, StoresTheFieldsUpperCasedExceptPostCodeAndTelephone) {
    TypeAddress({"m\x81ller", "hans", "ab12c", "k\x94ln", "hauptstra\341e 5", "0221-x 12"});
    script::Key(key::Enter);  // Tab from the last field put the focus on OK
    Run();
    EXPECT_EQ(ListFile(), Record("M\x9aLLER", "HANS", "ab12c", "K\x99LN", "HAUPTSTRA\341E 5", "0221-x 12      "));
}

TEST_F(EntryDialog, AQuoteTypedIntoAFieldIsStoredAsAnApostrophe) {
    TypeAddress({"o\"neil", "", "", "", "", ""});
    script::Key(key::Enter);
    Run();
    EXPECT_EQ(ListFile(), Record("O'NEIL", "", "     ", "", "", "               "));
}

TEST_F(EntryDialog, TheSavingNoticeStaysHalfASecondBeforeTheWrite) {
    double shownAt = -1, goneAt = -1;
    bool writtenWhileShown = false;
    script::OnPresent([&] {
        bool shown = script::Text(9, 30, 21) == " Sichere Daten...... ";
        if (shown && shownAt < 0) shownAt = script::Seconds();
        if (shown) writtenWhileShown |= std::filesystem::exists("liste.dat");
        if (!shown && shownAt >= 0 && goneAt < 0) goneAt = script::Seconds();
    });
    script::AltKey('o');
    Run();
    script::OnPresent(nullptr);
    EXPECT_NEAR(goneAt - shownAt, 0.5, 0.001);
    EXPECT_FALSE(writtenWhileShown);
    EXPECT_EQ(ListFile(), kEmptyRecord);
}

// The second click of a double click on OK comes while the saving notice
// stands: it was meant for the form just saved, not for the fresh one.
TEST_F(EntryDialog, ADoubleClickOnOkSavesTheAddressOnce) {
    script::Type("meier");
    script::Click(20, 15);  // OK
    script::WaitSeconds(0.2);
    script::Click(20, 15);
    EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(tui::DialogDepth(), 2);
    EXPECT_EQ(ListFile(), Record("MEIER", "", "     ", "", "", "               "));
}

TEST_F(EntryDialog, EachSaveOpensAFreshFormSoTwoSavesNeedThreeEsc) {
    script::Type("eins");
    script::AltKey('o');
    script::Type("zwei");
    script::AltKey('o');
    script::Keys({key::Esc, key::Esc});
    EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(tui::DialogDepth(), 1);
    EXPECT_EQ(script::Text(7, 21, 4), "eins");  // the first form, still showing what it saved
    script::Key(key::Esc);
    EXPECT_EQ(Run().outcome, script::RunEnd::Returned);  // a fresh run: one more form, one Esc
    EXPECT_EQ(ListFile(), Record("EINS", "", "     ", "", "", "               ") +
                              Record("ZWEI", "", "     ", "", "", "               "));
}

TEST_F(EntryDialog, UndoPutsEveryFieldBackWhateverEndsTheStepOnIt) {
    script::Type("abc");
    script::Key(key::Tab);
    script::Type("def");
    script::Key(key::ShiftTab);  // back to the name field …
    script::Key(key::ShiftTab);  // … and around to the Undo button
    script::Type("x");           // a letter on the focused Undo button
    Run();
    EXPECT_EQ(script::Text(7, 21, 3), std::string(3, '\0'));
    EXPECT_EQ(script::Text(9, 21, 3), std::string(3, '\0'));
    EXPECT_FALSE(std::filesystem::exists("liste.dat"));
}

TEST_F(EntryDialog, AfterAFailedSaveTheUserStaysInTheFormWithTheTyping) {
    const auto firstWriteFails = [] {
        return std::make_unique<testing_support::RecordedFileCalls>(1, ENOSPC, false, "pwrite");
    };
    {
        auto failing = firstWriteFails();
        TypeAddress({"m\x81ller", "hans"});
        script::AltKey('o');
        EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
        EXPECT_EQ(script::Text(7, 35, 6), "Fehler");  // the handler tells the user
    }
    {
        SetUp();
        auto failing = firstWriteFails();
        TypeAddress({"m\x81ller", "hans"});
        script::AltKey('o');
        script::Key('x');  // closes the message
        EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
        EXPECT_EQ(tui::DialogDepth(), 1) << "no fresh form over the one not saved";
        EXPECT_EQ(script::Text(7, 21, 6), "m\x81ller");
        EXPECT_EQ(script::Text(9, 21, 4), "hans");
        EXPECT_FALSE(std::filesystem::exists("liste.dat"));
    }
    {
        // OK again saves it, and only then a fresh form opens.
        SetUp();
        auto failing = firstWriteFails();
        TypeAddress({"m\x81ller", "hans"});
        script::AltKey('o');
        script::Key('x');
        script::AltKey('o');
        EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
        EXPECT_EQ(tui::DialogDepth(), 2);
        EXPECT_EQ(script::Text(7, 21, 6), std::string(6, ' '));
        EXPECT_EQ(ListFile(), Record("M\x9aLLER", "HANS", "     ", "", "", "               "));
    }
}

TEST_F(EntryDialog, TheTenthSaveInARowIsKeptButOpensNoEleventhForm) {
    for (int i = 0; i < 10; ++i) script::AltKey('o');
    EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(tui::DialogDepth(), 10);
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += kEmptyRecord;
    EXPECT_EQ(ListFile(), expected);
    for (int i = 0; i < 10; ++i) script::Key(key::Esc);
    EXPECT_EQ(script::Run([] {
                  for (int i = 0; i < 10; ++i) tui::DialogClose();
              }).outcome,
              script::RunEnd::Returned);
}

// With ten forms open no fresh one can open over the last: that form
// becomes the fresh one, so the next address is typed into empty fields
// and not lost on a button while OK stores the last one twice.
TEST_F(EntryDialog, BeyondTheTenthSaveTheTopFormIsEmptiedForTheNextAddress) {
    for (int i = 0; i < 10; ++i) script::AltKey('o');
    TypeAddress({"meier", "eva"});
    script::AltKey('o');
    TypeAddress({"schulz"});
    script::AltKey('o');
    EXPECT_EQ(Run().outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(tui::DialogDepth(), 10);
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += kEmptyRecord;
    expected += Record("MEIER", "EVA", "     ", "", "", "               ");
    expected += Record("SCHULZ", "", "     ", "", "", "               ");
    EXPECT_EQ(ListFile(), expected);
    EXPECT_EQ(script::Text(7, 21, 6), std::string(6, ' ')) << "an empty form waits for the next address";
}

// Whatever the form stores is the list's own text: korventa check finds
// no problem in it, and its repair changes nothing.
TEST_F(EntryDialog, EveryCharacterTypedIsNoProblemForCheck) {
    for (int b = 0x20; b <= 0xFF; ++b) {
        const std::string c(1, char(b));
        TypeAddress({"NAME " + c, c, c, c + " ORT", "HAUPTSTR. 1 " + c + " HH", "+49" + c + "30" + c + "1"});
        script::Keys({key::Enter, key::Esc, key::Esc});
        ASSERT_EQ(Run().outcome, script::RunEnd::Returned) << b;
    }
    const std::string stored = ListFile();
    ASSERT_NE(stored.find("\"+49\37730\3771"), std::string::npos);  // the hard blank as typed

    auto korventa = [](std::vector<const char*> argv) {
        std::istringstream in;
        std::ostringstream out, err;
        cli::Io io{in, out, err};
        int status = cli::Run(int(argv.size()), argv.data(), io);
        return std::make_pair(status, out.str());
    };
    auto [checked, checkOut] = korventa({"korventa", "check"});
    EXPECT_EQ(checked, 0) << checkOut;
    auto [repaired, repairOut] = korventa({"korventa", "check", "--repair"});
    EXPECT_EQ(repaired, 0) << repairOut;
    EXPECT_TRUE(ListFile() == stored) << repairOut;
}

}  // namespace

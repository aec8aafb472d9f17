// addrman's start-up and main menu loop under the script host.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/keys.h"
#include "platform/script_host.h"
#include "shell/addrman.h"
#include "tests/support/temp_dir.h"
#include "tui/menu.h"
#include "tui/settings.h"

namespace {

// Runs start-up and the main menu loop against scripted keys and clicks, then reads back what they
// left in the screen cells, the tui settings and shell::MenuResult. Input is queued before
// RunProgram, because the run ends once the loop wants more than the script holds, or when the
// program exits by itself. Settings and menu words are globals that outlive a run, so a test that
// depends on their starting values has to set them first.
class Addrman : public ::testing::Test {
protected:
    // Tests that loop over several cases call this again between runs, so that menu words, queued
    // input and screen of one case do not reach the next. The temporary directory is a member and
    // stays the same for the whole test.
    void SetUp() override {
        for (int16_t& word : shell::MenuResult) word = 0;
        script::Start();
    }
    // StartUp and MainLoop share one script::Run, so an exit or a wait for input in either of them
    // ends the run and shows in the returned outcome.
    static script::RunResult RunProgram() {
        return script::Run([] {
            shell::StartUp();
            shell::MainLoop();
        });
    }
    testing_support::TempDir dir;
};

// The run comes first because the menu string is compared in the state the menu engine leaves it
// in. Six entries of the main level, six of the submenu and "Ende" make the thirteen.
TEST_F(Addrman, MainMenuIsTheThirteenTextsInOrder) {
    RunProgram();
    // The umlaut is written in octal because a hex escape takes in every hex digit that follows:
    // "\x81ber" would swallow the "be". An octal escape stops after three digits.
    const std::string expected = "^Aufnehmen     :^Ansehen       :^Suchen        :^Editieren     :^Drucken       :"
                                 "^Hilfe \201ber    :{";
    // The engine has written its state over "dh[" of the top level: compare around it.
    EXPECT_EQ(shell::MainMenu.substr(0, 1), "{");
    // Position 0 is the brace, 1 to 3 are the overwritten bytes, and the title takes the 12
    // characters from 4 to 15, so the entries start at 16.
    EXPECT_EQ(shell::MainMenu.substr(4, 12), " Hauptmen\x81 ]");
    EXPECT_EQ(shell::MainMenu.substr(16, expected.size()), expected);
    // Compared from the end of the string, so no offset has to be counted. The submenu's own "dh["
    // is still intact here, since this run never opens it.
    const std::string tail =
        "dh[]^Erfassen :^Ansehen      :^Suchen       :^Drucken      :^Zum Programm :^Zur\201ck       :}"
        "^Ende       :}";
    EXPECT_EQ(shell::MainMenu.substr(shell::MainMenu.size() - tail.size()), tail);
}

TEST_F(Addrman, StartsWithTheMenuOnTheDesktopAndTheSettingsOfTheMainMenu) {
    RunProgram();
    EXPECT_EQ(script::Text(8, 28, 1), "\xC9");  // the menu box: a double frame at row 8, column 28
    EXPECT_EQ(script::Text(9, 30, 9), "Aufnehmen");
    EXPECT_EQ(script::Text(25, 1, 20), "Feier Speicher LW C:");
    EXPECT_EQ(tui::MenuSubRight, 1);
    EXPECT_EQ(tui::MenuFrameStyle, 2);
    EXPECT_EQ(tui::MenuTitleColor, 0x74);
    EXPECT_EQ(tui::ScrollTrackAttr, 0x31);  // from the dialog scheme
    EXPECT_EQ(tui::ScrollArrowAttr, 0x30);
}

// Each table row ties a name for the failure message to the global itself and to the value
// expected after start-up.
TEST_F(Addrman, StartsWithTheProgramsSettings) {
    // As the program assigns them; those of the editors, buttons and scroll
    // bars as the dialog scheme then derives them.
    struct Case {
        const char* name;
        // A reference, so writing through it changes the toolkit's own variable. That works on a
        // const Case too, because the const does not extend to what the reference refers to.
        int16_t& setting;
        int16_t value;
    };
    const Case cases[] = {
        {"EditWidth", tui::EditWidth, 25},
        {"EditSelectAttr", tui::EditSelectAttr, 0x0F},
        {"EditTextAttr", tui::EditTextAttr, 0x1F},
        {"EditSelectAll", tui::EditSelectAll, 1},
        {"DoubleClickTicks", tui::DoubleClickTicks, 6},
        {"ClickReleaseTicks", tui::ClickReleaseTicks, 4},
        {"ButtonAttr", tui::ButtonAttr, 0x20},
        {"ButtonHotAttr", tui::ButtonHotAttr, 0x2E},
        {"ScrollLeftChar", tui::ScrollLeftChar, 0x11},
        {"ScrollRightChar", tui::ScrollRightChar, 0x10},
        {"ScrollUpChar", tui::ScrollUpChar, 0x1E},
        {"ScrollDownChar", tui::ScrollDownChar, 0x1F},
        {"ScrollTrackChar", tui::ScrollTrackChar, 0xB1},
        {"ScrollThumbCharH", tui::ScrollThumbCharH, 0x1D},
        {"ScrollThumbCharV", tui::ScrollThumbCharV, 0x12},
        {"ScrollTrackAttr", tui::ScrollTrackAttr, 0x31},
        {"ScrollArrowAttr", tui::ScrollArrowAttr, 0x30},
        {"UppercaseInput", tui::UppercaseInput, 0},
        {"MenuFrameStyle", tui::MenuFrameStyle, 2},
        {"MenuFrameColor", tui::MenuFrameColor, 0x78},
        {"MenuTextColor", tui::MenuTextColor, 0x70},
        {"MenuDisabledColor", tui::MenuDisabledColor, 0x78},
        {"MenuHotColor", tui::MenuHotColor, 0x74},
        {"MenuBarColor", tui::MenuBarColor, 0x0F},
        {"MenuTitleColor", tui::MenuTitleColor, 0x74},
        {"MenuTitlePos", tui::MenuTitlePos, 2},
        {"MenuShadow", tui::MenuShadow, 0},
        {"MenuSubRight", tui::MenuSubRight, 1},
        {"MenuMaxRow", tui::MenuMaxRow, 24},
        {"MenuMaxCol", tui::MenuMaxCol, 80},
        {"FieldNoEdgeExit", tui::FieldNoEdgeExit, 0},
        {"FieldWidth", tui::FieldWidth, 25},
        {"FieldDoneAttr", tui::FieldDoneAttr, 0x17},
        {"FieldEditAttr", tui::FieldEditAttr, 0x1F},
        {"FieldDateSeparator", tui::FieldDateSeparator, 0x2F},
        {"FieldDecimalPoint", tui::FieldDecimalPoint, 0x2E},
        {"DlgTitlePos", tui::DlgTitlePos, 2},
        {"DlgShadow", tui::DlgShadow, 2},
        {"DlgCursor", tui::DlgCursor, 1},
        {"DlgMaxFieldWidth", tui::DlgMaxFieldWidth, 25},
        {"DlgFrameColor", tui::DlgFrameColor, 0x7F},
        {"DlgFieldColor", tui::DlgFieldColor, 0x17},
        {"DlgEditColor", tui::DlgEditColor, 0x1F},
        {"DlgPrintColor", tui::DlgPrintColor, 0x30},
    };
    // 0x55 is none of the expected values, so a setting that start-up fails to assign is noticed.
    // Zero would not do, as UppercaseInput, MenuShadow and FieldNoEdgeExit are expected to be 0.
    for (const Case& c : cases) c.setting = 0x55;  // whatever an earlier run left
    RunProgram();
    for (const Case& c : cases) EXPECT_EQ(c.setting, c.value) << c.name;
}

// Does without the fixture, whose SetUp starts the host with its defaults, and passes false to
// start it without a mouse.
TEST(AddrmanWithoutMouse, SaysSoForTwoSecondsBeforeThePainting) {
    testing_support::TempDir dir;
    script::Start(false);
    std::string shown;
    // -1 means "not seen yet". If the message or the painting never comes, the value stays
    // negative and the time checks at the end fail.
    double shownAt = -1, paintedAt = -1;
    // Looks at the screen at each presentation and keeps only the first sighting of either event.
    // The block 0xDB at row 2, column 1 belongs to the desktop, so its arrival marks the painting.
    script::OnPresent([&] {
        if (shown.empty() && script::Row(1).find("Kein Maustreiber") != std::string::npos) {
            shown = script::Row(1);
            shownAt = script::Seconds();
        }
        if (paintedAt < 0 && script::CharAt(2, 1) == 0xDB) paintedAt = script::Seconds();
    });
    script::Run([] {
        shell::StartUp();
        shell::MainLoop();
    });
    // The callback holds references to locals of this test, so it must be removed before they go
    // out of scope.
    script::OnPresent(nullptr);
    EXPECT_EQ(shown.substr(0, 31), "    Kein Maustreiber gefunden !");
    EXPECT_DOUBLE_EQ(shownAt, 0.0);
    EXPECT_NEAR(paintedAt, 2.0, 0.001);
}

TEST_F(Addrman, EndeClearsTheScreenAndEndsWithZero) {
    struct Case {
        const char* how;
        std::vector<uint16_t> keys;
    };
    // Up from the first entry wraps round to "Ende", the last one, which is why a single key is
    // enough in the second case.
    const Case cases[] = {
        {"End, Enter", {key::End, key::Enter}},
        {"Esc on the top level with the bar on Ende", {key::Up, key::Esc}},
        {"Tab on the top level", {key::End, key::Tab}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (uint16_t k : c.keys) script::Key(k);
        script::RunResult result = RunProgram();
        EXPECT_EQ(result.outcome, script::RunEnd::Exited) << c.how;
        EXPECT_EQ(result.exitCode, 0) << c.how;
        // Row 9 held the first menu entry, so 80 blanks in the attribute 0x07 show that the menu
        // and the desktop behind it are gone.
        EXPECT_EQ(script::Text(9, 1, 80), std::string(80, ' ')) << c.how;
        EXPECT_EQ(script::AttrAt(9, 30), 0x07) << c.how;
    }
}

// The hot letter, or a click on the title line that does not move the
// box: both finish the menu on "Aufnehmen", which the loop then runs.
TEST_F(Addrman, AufnehmenIsRunByItsHotLetterAndByAClickOnTheTitleLine) {
    struct Case {
        const char* how;
        void (*input)();
    };
    const Case cases[] = {
        {"hot letter a", [] { script::Type("a"); }},
        {"click on the title line", [] { script::Click(8, 36); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SetUp();
        c.input();
        RunProgram();
        EXPECT_EQ(shell::MenuResult[1], 1);
        EXPECT_EQ(script::Text(3, 30, 20), " Adressen aufnehmen ");
        // The input ends while the form is still open, so nothing may have been saved yet.
        EXPECT_FALSE(std::filesystem::exists("liste.dat"));
    }
}

TEST_F(Addrman, ZurueckReturnsToTheMainLevelWithTheBarOnHilfeUeber) {
    script::Type("h");
    script::Key(key::End);  // "Zurück" in the submenu
    script::Key(key::Enter);
    RunProgram();
    // Both words are 6 for different reasons: "Hilfe über" is the sixth entry of the main level
    // and "Zurück" the sixth of the submenu. The first entry stands on row 9, so the sixth is on
    // row 14.
    EXPECT_EQ(shell::MenuResult[1], 6);
    EXPECT_EQ(shell::MenuResult[2], 6);
    EXPECT_NE(script::Text(14, 30, 10), "Erfassen  ");  // the submenu box is gone
    EXPECT_EQ(script::AttrAt(14, 30), 0x0F);            // the bar on "Hilfe über"
}

// End and Up put the bar on "Hilfe über", and Tab finishes the menu there without opening the
// submenu. Word 1 becomes 6 while word 2 keeps its old value, so the test relies on SetUp having
// cleared it.
TEST_F(Addrman, TabOnHilfeUeberActsOnTheLastSubmenuChoice) {
    // Before any submenu choice word 2 is 0: nothing happens, the menu stays.
    script::Key(key::End);
    script::Key(key::Up);
    script::Key(key::Tab);
    EXPECT_EQ(RunProgram().outcome, script::RunEnd::WaitedForInput);
    EXPECT_EQ(shell::MenuResult[1], 6);
    EXPECT_EQ(shell::MenuResult[2], 0);
}

TEST_F(Addrman, AnsehenWithoutAListFileEndsTheProgram) {
    script::Keys({key::Down, key::Enter, key::Enter});
    script::RunResult result = RunProgram();
    EXPECT_EQ(result.outcome, script::RunEnd::Exited);
    EXPECT_EQ(result.exitCode, 0);
    // Has to be an ASSERT, since back() on an empty list is undefined. Only the last tone is
    // compared, so earlier ones do not matter.
    ASSERT_FALSE(script::Tones().empty());
    EXPECT_EQ(script::Tones().back().hertz, 600);
}

}  // namespace

// The menu engine, driven through the program's main menu with its help
// submenu: boxes, bars, hot letters, submenus, the state kept in the
// definition text, the result words, mouse clicks and dragging.

#include "tui/menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "platform/script_host.h"
#include "tests/support/screen.h"
#include "tests/support/start_up.h"
#include "tui/input.h"
#include "tui/settings.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

using testing_support::Cells;

// The menu text the tests work on. Conversion to CP437 makes each umlaut one byte, so the padded
// main items are exactly 14 bytes wide and the submenu items 13, the widths from which the box
// columns below follow. A '^' stands before the hot letter and takes no screen column, a ':' ends
// an item, and the submenu's own braces follow the colon of item 6.
std::string MainMenu() {
    return cp437::FromUtf8("{dh[ Hauptmenü ]"
                           "^Aufnehmen     :"
                           "^Ansehen       :"
                           "^Suchen        :"
                           "^Editieren     :"
                           "^Drucken       :"
                           "^Hilfe über    :{dh[]^Erfassen :"
                           "^Ansehen      :"
                           "^Suchen       :"
                           "^Drucken      :"
                           "^Zum Programm :"
                           "^Zurück       :}"
                           "^Ende       :}");
}

using testing_support::Snapshot;

using testing_support::Attrs;

// The cast keeps a character above 0x7F from turning negative where char is signed.
uint16_t Letter(char ch) { return key::KeyForChar(uint8_t(ch)); }

// Indexed by menu depth: words[1] is the item of the top level, words[2] that of the first
// submenu. It has static storage because the toolkit is handed its address and writes to it during
// the runs. The test with 17 nested levels reads up to words[17], so it must not shrink below 18
// entries.
int16_t words[20];

// Tests either queue keys through RunKeys, or queue mouse and key input themselves and call Run.
// Runs within one test build on each other, since open boxes and the state in the text carry over;
// Restart is what separates independent cases.
class Menu : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    // The program's start-up, as far as the menu is concerned, on a blue desktop.
    void Restart() {
        testing_support::StartToolkit();
        // Cleared so that an item number left by an earlier case cannot satisfy a check on a level
        // the current case never opened.
        std::fill(std::begin(words), std::end(words), int16_t(0));
        tui::MenuSetResultArea(words);
        // The fill character 0xB1 is what later checks look for just outside a box to prove that
        // nothing was drawn there.
        tui::FillRect(1, 1, 25, 80, 0xB1, 0x17);
        tui::MenuSubRight = 1, tui::MenuFrameStyle = 2, tui::MenuTitleColor = 0x74;
        // A fresh copy each time, because a run overwrites bytes of the definition with its state.
        menu = MainMenu();
    }

    // What one run leaves behind. The item is the number within the innermost level reached, so 1
    // may mean Aufnehmen or Erfassen; words[1] and words[2] tell them apart.
    struct Result {
        script::RunEnd outcome;
        int16_t item;
        uint16_t lastKey;
    };
    Result Run(int16_t row = 8, int16_t col = 28) {
        // Stays -1 if the script ends before MenuRun returns, which keeps that apart from the 0 of
        // a menu that cannot be shown.
        int16_t item = -1;
        script::RunEnd outcome = script::Run([&] { item = tui::MenuRun(row, col, menu); }).outcome;
        return {outcome, item, tui::LastKey()};
    }
    Result RunKeys(const std::vector<uint16_t>& keys, int16_t row = 8, int16_t col = 28) {
        // All the keys are queued before the menu starts; the menu then reads them one after the
        // other, and keys it did not need stay in the script, which ScriptDone reveals.
        for (uint16_t k : keys) script::Key(k);
        return Run(row, col);
    }

    std::string menu;
};

// ---- keyboard ----

TEST_F(Menu, KeysChooseItemsAndOpenAndCloseTheSubmenu) {
    // Expected result per key sequence. word2 is 0 when the submenu was never opened, and it keeps
    // its last value once the submenu has been closed again.
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        int16_t item;
        int16_t word1, word2;
        int16_t windows;
        uint16_t lastKey;
    };
    // Example: from item 1, Up wraps to 7 and a second Up reaches 6; Enter opens the submenu and
    // the next Enter takes its item 1, giving item 1, words 6 and 1, and two open windows. A hot
    // letter needs no Enter, yet LastKey reports Enter. Esc closes one level, while Enter, Tab and
    // extended keys return with the boxes left open.
    const Case cases[] = {
        {"Enter on the first", {key::Enter}, 1, 1, 0, 1, key::Enter},
        {"a: the first of two items with it", {Letter('a')}, 1, 1, 0, 1, key::Enter},
        {"e: Editieren before Ende", {Letter('e')}, 4, 4, 0, 1, key::Enter},
        {"upper-case hot letter", {Letter('S')}, 3, 3, 0, 1, key::Enter},
        {"End", {key::End, key::Enter}, 7, 7, 0, 1, key::Enter},
        {"Down on the last wraps", {key::End, key::Down, key::Enter}, 1, 1, 0, 1, key::Enter},
        {"Up on the first wraps", {key::Up, key::Enter}, 7, 7, 0, 1, key::Enter},
        {"Enter on Hilfe opens the submenu", {key::Up, key::Up, key::Enter, key::Enter}, 1, 6, 1, 2, key::Enter},
        {"hot letter of Hilfe opens it at once", {Letter('h'), Letter('z')}, 5, 6, 5, 2, key::Enter},
        {"Up in the submenu wraps", {Letter('h'), key::Up, key::Enter}, 6, 6, 6, 2, key::Enter},
        {"Esc in the submenu goes back to the main level", {Letter('h'), key::Esc, key::Right}, 6, 6, 1, 1, key::Right},
        {"Esc twice closes both", {Letter('h'), key::Down, key::Esc, key::Esc}, 6, 6, 2, 0, key::Esc},
        {"Esc on the top level", {key::Down, key::Esc}, 2, 2, 0, 0, key::Esc},
        {"Tab returns", {key::Down, key::Tab}, 2, 2, 0, 1, key::Tab},
        {"an extended key in the submenu returns", {Letter('h'), key::Down, key::F1}, 2, 6, 2, 2, key::F1},
        {"a letter no item has is ignored", {Letter('q'), key::Down, key::Enter}, 2, 2, 0, 1, key::Enter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Result r = RunKeys(c.keys);
        ASSERT_EQ(r.outcome, script::RunEnd::Returned);
        EXPECT_EQ(r.item, c.item);
        EXPECT_EQ(r.lastKey, c.lastKey);
        EXPECT_EQ(words[1], c.word1);
        EXPECT_EQ(words[2], c.word2);
        EXPECT_EQ(tui::WindowCount(), c.windows);
        // A zone of the program ends the menu on the press; the release is left to the caller.
        const bool endsOnThePress = c.lastKey == 0 || c.lastKey == key::F10;
        // For these key-only cases the script must be used up, so a menu that returned a key too
        // early fails here.
        EXPECT_EQ(script::ScriptDone(), !endsOnThePress);
    }
}

TEST_F(Menu, MainMenuAndHelpSubmenuOnTheScreen) {
    // The hot letter already opens the submenu, so this Enter chooses Erfassen, item 1 of the
    // submenu.
    ASSERT_EQ(RunKeys({Letter('h'), key::Enter}).item, 1);

    // Main box: rows 8-16, columns 28-45, double frame in dark grey on light grey.
    EXPECT_EQ(script::Text(8, 28, 1) + script::Text(8, 45, 1) + script::Text(16, 28, 1) + script::Text(16, 45, 1),
              "\xC9\xBB\xC8\xBC");
    // The size follows from the text: 7 items and 2 frame lines make 9 rows, 14 characters plus a
    // blank and a frame column on either side make 18 columns.
    EXPECT_EQ(script::AttrAt(8, 28), 0x78);
    EXPECT_EQ(script::AttrAt(16, 45), 0x78);
    // The cells right below and right beside the box still show the desktop, so no shadow was
    // drawn.
    EXPECT_EQ(script::CharAt(17, 28), 0xB1);
    EXPECT_EQ(script::CharAt(8, 46), 0xB1);
    // The close box, then the title centred in red, over the close box's "]".
    EXPECT_EQ(script::Text(8, 29, 2), "[\xFE");
    // The title has 11 characters with its blanks, so centring gives column 28 + (18 - 11) / 2 =
    // 31. The close box occupies columns 29 to 31, which is why the title's first blank replaces
    // its last character.
    EXPECT_EQ(script::Text(8, 31, 11), cp437::FromUtf8(" Hauptmenü "));
    EXPECT_EQ(Attrs(8, 31, 11), std::vector<int>(11, 0x74));
    EXPECT_EQ(script::Text(8, 42, 3), "\xCD\xCD\xCD");

    // Items with their hot letters; Hilfe über under the bar.
    EXPECT_EQ(script::Text(9, 28, 18), "\xBA Aufnehmen      \xBA");
    // Column 29 is the blank margin and column 30 the hot letter, the only one of these four cells
    // in the hot colour.
    EXPECT_EQ(Attrs(9, 29, 4), std::vector<int>({0x70, 0x74, 0x70, 0x70}));
    EXPECT_EQ(script::Text(15, 30, 4), "Ende");
    EXPECT_EQ(script::AttrAt(15, 30), 0x74);
    EXPECT_EQ(script::Text(14, 30, 14), cp437::FromUtf8("Hilfe über    "));
    // The bar covers the 14 text columns 30 to 43 and also hides the hot letter's colour; the
    // margins at 29 and 44 keep the normal one.
    EXPECT_EQ(Attrs(14, 30, 14), std::vector<int>(14, 0x0F));
    EXPECT_EQ(script::AttrAt(14, 29), 0x70);
    EXPECT_EQ(script::AttrAt(14, 44), 0x70);

    // Submenu: rows 15-22, columns 46-62, no title, Erfassen under the bar.
    EXPECT_EQ(script::Text(15, 46, 1) + script::Text(15, 62, 1) + script::Text(22, 46, 1) + script::Text(22, 62, 1),
              "\xC9\xBB\xC8\xBC");
    // Columns 47 to 49 hold the close box, so with an empty title the frame line runs unbroken
    // from 50 to 61.
    EXPECT_EQ(script::Text(15, 50, 12), std::string(12, '\xCD'));
    EXPECT_EQ(script::CharAt(15, 63), 0xB1);
    EXPECT_EQ(script::CharAt(23, 46), 0xB1);
    EXPECT_EQ(script::Text(16, 48, 13), "Erfassen     ");
    EXPECT_EQ(Attrs(16, 48, 13), std::vector<int>(13, 0x0F));
    EXPECT_EQ(script::Text(21, 48, 6), cp437::FromUtf8("Zurück"));
    EXPECT_EQ(Attrs(21, 47, 3), std::vector<int>({0x70, 0x74, 0x70}));
}

TEST_F(Menu, EscInTheSubmenuRestoresTheScreenAndResumesOnTheSubmenuItem) {
    // The box stays open after Tab, so this snapshot shows the main level alone, and the next run
    // resumes it instead of drawing it anew.
    ASSERT_EQ(RunKeys({key::Down, key::Tab}).item, 2);
    const Cells withMainOnly = Snapshot();
    // Open the submenu, then leave it: the main level is resumed, its bar on "Hilfe über".
    ASSERT_EQ(RunKeys({Letter('h'), key::Esc, key::Right}).item, 6);
    EXPECT_EQ(Attrs(14, 30, 14), std::vector<int>(14, 0x0F));
    // Index 1 is the second letter of Ansehen. The first one is a hot letter and would be 0x74
    // even without the bar.
    EXPECT_EQ(Attrs(10, 30, 14)[1], 0x70);
    const Cells now = Snapshot();
    for (int r = 15; r <= 22; ++r)
        for (int c = 46; c <= 62; ++c) {
            // Snapshot holds the screen row by row, 80 cells each, from zero, while r and c count
            // from one. Only the submenu's rectangle is compared, because the bar has moved
            // elsewhere in the main box.
            const size_t i = size_t((r - 1) * 80 + c - 1);
            EXPECT_EQ(now[i], withMainOnly[i]) << r << "," << c;
        }

    // Esc on the top level closes the last box: the desktop is back.
    Restart();
    // Taken after Restart, since the main box of the previous run was still on the screen until
    // then.
    const Cells desktop = Snapshot();
    ASSERT_EQ(RunKeys({Letter('h'), key::Esc, key::Esc}).item, 6);
    EXPECT_EQ(Snapshot(), desktop);
    EXPECT_EQ(tui::MouseZoneCount(), 0);
}

TEST_F(Menu, SeparatorIsDrawnAsALineAndNeverHighlighted) {
    struct Case {
        std::vector<uint16_t> keys;
        int16_t item;
    };
    // The separator counts as item 2 though the bar skips it: Down from 1 lands on 3, and End, Up,
    // Up goes 4, 3, 1. Wrapping works as usual, so Up from the first item gives 4.
    const Case cases[] = {{{key::Down, key::Enter}, 3},
                          {{key::Down, key::Up, key::Enter}, 1},
                          {{key::End, key::Up, key::Up, key::Enter}, 1},
                          {{key::Home, key::Up, key::Enter}, 4}};
    for (const Case& c : cases) {
        Restart();
        menu = "{dh[]^Eins:----:^Zwei:^Drei:}";  // 4 wide: the box spans columns 10-17
        Result r = RunKeys(c.keys, 5, 10);
        ASSERT_EQ(r.outcome, script::RunEnd::Returned);
        EXPECT_EQ(r.item, c.item);
        // The line fills the whole inside, columns 11 to 16, margins included, in the frame
        // colour; the frame's own sides at 10 and 17 are left as they are.
        EXPECT_EQ(script::Text(7, 11, 6), std::string(6, '\xC4'));
        EXPECT_EQ(Attrs(7, 11, 6), std::vector<int>(6, 0x78));
        EXPECT_EQ(script::Text(7, 10, 1) + script::Text(7, 17, 1), "\xBA\xBA");
    }
}

// ---- boxes on the screen ----

TEST_F(Menu, BoxesAreMovedToStayWithinTheLastRowAndColumn) {
    struct Case {
        int16_t row, col, shadow, maxRow, maxCol;
        int boxRow, boxCol;
    };
    // The box is 9 rows by 18 columns. Asked for at row 20 with a last row of 24, it moves to 24 -
    // 9 + 1 = 16; asked for at column 70, to 80 - 18 + 1 = 63. Shadow 2 takes two more columns
    // (61) and shadow 4 one (62), but shadow 2 takes no row: with a last row of 23 the box still
    // starts at 15. 16,63 is the last place that fits unmoved.
    const Case cases[] = {
        {8, 28, 0, 24, 80, 8, 28}, {20, 28, 0, 24, 80, 16, 28}, {8, 70, 0, 24, 80, 8, 63},
        {8, 70, 2, 24, 80, 8, 61}, {8, 70, 4, 24, 80, 8, 62},   {8, 70, 1, 24, 80, 8, 63},
        {8, 28, 0, 20, 40, 8, 23}, {16, 63, 0, 24, 80, 16, 63}, {22, 75, 2, 23, 79, 15, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " shadow " << c.shadow);
        Restart();
        tui::MenuShadow = c.shadow, tui::MenuMaxRow = c.maxRow, tui::MenuMaxCol = c.maxCol;
        ASSERT_EQ(RunKeys({key::Enter}, c.row, c.col).item, 1);
        ASSERT_EQ(tui::WindowCount(), 1);
        EXPECT_EQ(tui::TopWindow()->row, c.boxRow);
        EXPECT_EQ(tui::TopWindow()->col, c.boxCol);
        EXPECT_EQ(script::CharAt(c.boxRow + 8, c.boxCol), 0xC8);  // the bottom frame line
        EXPECT_EQ(script::Text(c.boxRow + 1, c.boxCol + 2, 9), "Aufnehmen");
    }
}

TEST_F(Menu, SubmenuOpensBesideOrInsideItsParent) {
    struct Case {
        int16_t subRight, maxRow, maxCol;
        int subRow, subCol;
    };
    // The submenu is 8 rows by 17 columns and wants the row below its item: 8 + 6 + 1 = 15. A last
    // row of 20 pulls it up to 20 - 8 + 1 = 13, and a last column of 60 pulls it left to 60 - 17 +
    // 1 = 44, over its parent.
    const Case cases[] = {
        {1, 24, 80, 15, 46},  // right next to the parent box
        {0, 24, 80, 15, 30},  // two columns right of its left edge
        {1, 20, 80, 13, 46},
        {1, 24, 60, 15, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subRight << " " << c.maxRow << " " << c.maxCol);
        Restart();
        tui::MenuSubRight = c.subRight, tui::MenuMaxRow = c.maxRow, tui::MenuMaxCol = c.maxCol;
        ASSERT_EQ(RunKeys({Letter('h'), key::Enter}).item, 1);
        ASSERT_EQ(tui::WindowCount(), 2);
        EXPECT_EQ(tui::TopWindow()->row, c.subRow);
        EXPECT_EQ(tui::TopWindow()->col, c.subCol);
        EXPECT_EQ(tui::TopWindow()->height, 8);
        EXPECT_EQ(tui::TopWindow()->width, 17);
        EXPECT_EQ(script::Text(c.subRow + 1, c.subCol + 2, 8), "Erfassen");
    }
}

TEST_F(Menu, SettingsColourAndShapeTheBox) {
    tui::MenuFrameStyle = 1, tui::MenuFrameColor = 0x1B, tui::MenuTextColor = 0x30, tui::MenuDisabledColor = 0x38;
    tui::MenuHotColor = 0x3E, tui::MenuBarColor = 0x4F, tui::MenuTitleColor = 0x3F, tui::MenuTitlePos = 1;
    tui::MenuShadow = 2;
    // Written with its state: item 2 disabled, item 1 chosen last.
    menu = std::string("{\x02\x00\x01", 4) + "T]^Eins:^Zwei:-:^Drei:}";
    Result r = RunKeys({key::End, key::Tab}, 5, 10);
    ASSERT_EQ(r.item, 4);
    EXPECT_EQ(script::Text(5, 10, 1) + script::Text(10, 17, 1), "\xDA\xD9");
    EXPECT_EQ(script::AttrAt(5, 10), 0x1B);
    // Title position 1 puts the title right after the close box, at column 10 + 4; centred, it
    // would be at 13.
    EXPECT_EQ(script::Text(5, 14, 1), "T");
    EXPECT_EQ(script::AttrAt(5, 14), 0x3F);
    EXPECT_EQ(Attrs(6, 11, 3), std::vector<int>({0x30, 0x3E, 0x30}));
    // The hot letter of a disabled item loses its colour too.
    EXPECT_EQ(Attrs(7, 11, 3), std::vector<int>({0x30, 0x38, 0x38}));
    // A single '-' is enough to make an item a separator.
    EXPECT_EQ(script::Text(8, 11, 6), std::string(6, '\xC4'));
    EXPECT_EQ(script::AttrAt(8, 11), 0x1B);
    EXPECT_EQ(Attrs(9, 12, 4), std::vector<int>(4, 0x4F));
    // The box ends at column 17 and row 10; the shadow shows in the two columns to its right and
    // in the row below.
    EXPECT_EQ(script::AttrAt(8, 18), 0x07);  // shadow
    EXPECT_EQ(script::AttrAt(11, 19), 0x07);
    // The run updates the last item from 1 to 4 and leaves the disabled bits alone.
    EXPECT_EQ(menu.substr(0, 4), std::string("{\x02\x00\x04", 4));
}

// ---- resuming and the state in the definition ----

TEST_F(Menu, SecondRunResumesTheOpenBoxWithoutANewFrame) {
    ASSERT_EQ(RunKeys({key::Down, key::Down, key::Enter}).item, 3);
    // WriteCell counts from zero, so 7,27 is the corner that CharAt calls 8,28.
    pc::WriteCell(7, 27, pc::MakeCell('X', 0x78));  // a mark on the frame, which a new frame would cover
    const int16_t zones = tui::MouseZoneCount();
    // Enter alone gives item 3 again, because the bar resumes where the first run left it.
    Result r = RunKeys({key::Enter}, 1, 1);  // row and column do not matter now
    EXPECT_EQ(r.item, 3);
    EXPECT_EQ(script::CharAt(8, 28), 'X');
    EXPECT_EQ(tui::WindowCount(), 1);
    // Resuming must not register the mouse zones a second time.
    EXPECT_EQ(tui::MouseZoneCount(), zones);
    EXPECT_EQ(Attrs(11, 30, 14), std::vector<int>(14, 0x0F));
    EXPECT_EQ(Attrs(9, 30, 2), std::vector<int>({0x74, 0x70}));  // the earlier bar is gone
}

TEST_F(Menu, StateBytesAreWrittenIntoTheDefinition) {
    const std::string original = menu;
    // Found before any run, while the header is still intact; the main header has a blank after
    // its '[' and does not match. The offset stays valid later because state bytes replace
    // characters without changing the length.
    const size_t sub = menu.find("{dh[]");
    ASSERT_NE(sub, std::string::npos);
    auto state = [&](size_t at) { return std::vector<int>({menu[at + 1], menu[at + 2], menu[at + 3]}); };
    // Puts "dh[" back at the given levels in a copy and compares it with the original, so a stray
    // write anywhere else in the text is caught.
    auto unchangedBut = [&](std::vector<size_t> levels) {
        std::string a = menu, b = original;
        for (size_t at : levels) a.replace(at + 1, 3, "dh[");
        return a == b;
    };

    ASSERT_EQ(RunKeys({key::Down, key::Tab}).item, 2);
    EXPECT_EQ(state(0), std::vector<int>({0, 0, 2}));
    EXPECT_EQ(menu.substr(sub, 4), "{dh[");  // not shown yet
    EXPECT_TRUE(unchangedBut({0}));

    // Resumes the box left open above: h moves the bar to 6 and opens the submenu, z takes its
    // item 5.
    ASSERT_EQ(RunKeys({Letter('h'), Letter('z')}).item, 5);
    EXPECT_EQ(state(0), std::vector<int>({0, 0, 6}));
    EXPECT_EQ(state(sub), std::vector<int>({0, 0, 5}));
    EXPECT_TRUE(unchangedBut({0, sub}));

    // Closed and reopened, each level starts on the item chosen last.
    tui::MenuClose(-1);
    ASSERT_EQ(tui::WindowCount(), 0);
    // The boxes are new, so the positions can only come from the text: the first Enter opens the
    // submenu of item 6, the second returns its item 5.
    ASSERT_EQ(RunKeys({key::Enter, key::Enter}, 3, 5).item, 5);
    EXPECT_EQ(tui::WindowCount(), 2);
    EXPECT_EQ(words[1], 6);
    EXPECT_EQ(words[2], 5);
}

TEST_F(Menu, EnterOnADisabledItemKeepsTheBarRunning) {
    // This first run turns the header into state bytes. Before it, menu[1] is still the 'd' of
    // "dh[" and cannot hold disabled bits.
    ASSERT_EQ(RunKeys({key::Tab}).item, 1);
    menu[1] = 0x02;  // item 2 disabled
    // Unlike a separator, a disabled item can carry the bar: Down reaches item 2, Enter there does
    // nothing, and the next Down and Enter choose 3.
    Result r = RunKeys({key::Down, key::Enter, key::Down, key::Enter});
    EXPECT_EQ(r.item, 3);
    EXPECT_EQ(r.lastKey, key::Enter);
    EXPECT_TRUE(script::ScriptDone());
    EXPECT_EQ(Attrs(10, 30, 3), std::vector<int>({0x78, 0x78, 0x78}));
    EXPECT_EQ(menu[1], 0x02);
}

TEST_F(Menu, DefinitionsThatCannotBeShownReturnZero) {
    std::string sixteen = "{dh[]", seventeen;
    for (int i = 0; i < 16; ++i) sixteen += "^x:";
    // Built from the text before its closing brace is added below; the other order would put item
    // 17 outside the braces.
    seventeen = sixteen + "^y:}";
    sixteen += "}";
    struct Case {
        const char* name;
        std::string definition;
        int16_t item;
    };
    // Sixteen items is the largest level that is accepted, so both sides of the limit are tested.
    const Case cases[] = {
        {"empty", "", 0},
        {"no brace", "dh[]^a:}", 0},
        {"no items", "{dh[]}", 0},
        {"no colon", "{dh[ Titel ]^a}", 0},
        {"bad header", "{xh[]^a:}", 0},
        {"too short", "{dh", 0},
        {"seventeen items", seventeen, 0},
        {"sixteen items", sixteen, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const Cells before = Snapshot();
        menu = c.definition;
        Result r = RunKeys({key::Enter});
        ASSERT_EQ(r.outcome, script::RunEnd::Returned);
        EXPECT_EQ(r.item, c.item);
        if (c.item) {
            EXPECT_EQ(tui::WindowCount(), 1);
            continue;
        }
        // A rejected definition must be left as it was, without state bytes, window, zones or any
        // change on the screen.
        EXPECT_EQ(menu, c.definition);
        EXPECT_EQ(tui::WindowCount(), 0);
        EXPECT_EQ(tui::MouseZoneCount(), 0);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(script::ScriptDone());  // no key read
    }
}

TEST_F(Menu, SubmenuThatCannotBeShownLeavesTheDepth) {
    for (const char* definition : {"{dh[]^a:{dh[]}^b:}", "{dh[]^a:{xx[]^c:}^b:}"}) {
        SCOPED_TRACE(definition);
        Restart();
        menu = definition;
        // Enter on a tries to open its submenu, which has no items in one definition and a bad
        // header in the other. The run returns 0, but the parent box stays open with its item
        // recorded.
        EXPECT_EQ(RunKeys({key::Enter}, 5, 5).item, 0);
        EXPECT_EQ(tui::WindowCount(), 1);
        EXPECT_EQ(words[1], 1);
        // The top level is still the open one.
        EXPECT_EQ(RunKeys({Letter('b')}).item, 2);
        EXPECT_EQ(tui::WindowCount(), 1);
    }
}

TEST_F(Menu, SixteenLevelsAtMost) {
    std::string nested;
    // Each round opens a level whose only item leads to the next one; the closing braces are added
    // together afterwards.
    for (int i = 0; i < 17; ++i) nested += "{dh[]^a:";
    nested += std::string(17, '}');
    menu = nested;
    // The first 15 Enters open levels 2 to 16. The sixteenth asks for level 17, which is refused
    // with 0, and words[17] stays untouched.
    EXPECT_EQ(RunKeys(std::vector<uint16_t>(16, key::Enter), 1, 1).item, 0);
    EXPECT_EQ(tui::WindowCount(), 16);
    for (int depth = 1; depth <= 16; ++depth) EXPECT_EQ(words[depth], 1) << depth;
    EXPECT_EQ(words[17], 0);
}

TEST_F(Menu, MenuCloseClosesInnermostLevels) {
    struct Case {
        int16_t levels;
        int16_t windowsLeft;
    };
    // More levels than are open closes them all, as -1 does, and 0 closes none.
    const Case cases[] = {{1, 1}, {2, 0}, {5, 0}, {-1, 0}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        Restart();
        const Cells desktop = Snapshot();
        ASSERT_EQ(RunKeys({Letter('h'), key::Tab}).item, 1);
        ASSERT_EQ(tui::WindowCount(), 2);
        tui::MenuClose(c.levels);
        EXPECT_EQ(tui::WindowCount(), c.windowsLeft);
        if (c.windowsLeft == 0) {
            EXPECT_EQ(Snapshot(), desktop);
            EXPECT_EQ(tui::MouseZoneCount(), 0);
        }
        // The next run resumes what is left, or starts anew at the place given.
        ASSERT_EQ(RunKeys({key::Tab}, 3, 3).item, c.windowsLeft == 2 ? 1 : 6);
        EXPECT_EQ(tui::TopWindow()->row, c.windowsLeft == 0 ? 3 : c.windowsLeft == 1 ? 8 : 15);
    }
}

// ---- mouse ----

TEST_F(Menu, Clicks) {
    struct Case {
        const char* name;
        std::function<void()> input;
        int16_t item;
        int16_t word1, word2;
        int16_t windows;
        uint16_t lastKey;
        bool released = false;  // the click's release taken too (by the drag)
    };
    // Rows translate directly into items: 12 is 8 + 4, thus item 4, and 18 in the submenu is 15 +
    // 3, thus item 3. A chosen item reports Enter and a close box Esc, while a zone of the program
    // reports its own key. A title line pressed and released without a net move ends the run with
    // key 0; the frame's side has no zone, so that click is passed over and the following Enter
    // counts.
    const Case cases[] = {
        {"on an item", [] { script::Click(12, 35); }, 4, 4, 0, 1, key::Enter},
        {"on the item's blank end", [] { script::Click(12, 43); }, 4, 4, 0, 1, key::Enter},
        {"on Hilfe, then on a submenu item",
         [] {
             script::Click(14, 31);
             script::WaitTicks(8);
             script::Click(18, 50);
         },
         3, 6, 3, 2, key::Enter},
        {"on the close box", [] { script::Click(8, 30); }, 1, 1, 0, 0, key::Esc},
        {"on the submenu's close box",
         [] {
             script::Key(Letter('h'));
             script::Click(15, 47);
             script::Key(key::Tab);
         },
         6, 6, 1, 1, key::Tab},
        {"on a zone of the program", [] { script::Click(25, 5); }, 1, 1, 0, 1, 0},
        {"on a zone with an extended key", [] { script::Click(25, 15); }, 1, 1, 0, 1, key::F10},
        // The menu is finished on the item under the bar, as by any click
        // beside the items; the main loop then runs that item.
        {"on the title line without moving", [] { script::Click(8, 36); }, 1, 1, 0, 1, 0, true},
        {"on the title line of a box moved back to where it began",
         [] {
             script::MousePress(8, 36);
             script::MouseMove(10, 41);
             script::MouseRelease(8, 36);
         },
         1, 1, 0, 1, 0, true},
        {"on the submenu's title line without moving",
         [] {
             script::Key(Letter('h'));
             script::Key(key::Down);
             script::Click(15, 54);
         },
         2, 6, 2, 2, 0, true},
        {"on the frame: no zone",
         [] {
             script::Click(12, 28);
             script::Key(key::Enter);
         },
         1, 1, 0, 1, key::Enter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Two program zones on the last row, below the menu: columns 1 to 10 with key 0 and 11 to
        // 20 with F10.
        tui::AddMouseZone(25, 1, 1, 10, 0);
        tui::AddMouseZone(25, 11, 1, 10, key::F10);
        c.input();
        Result r = Run();
        ASSERT_EQ(r.outcome, script::RunEnd::Returned);
        EXPECT_EQ(r.item, c.item);
        EXPECT_EQ(r.lastKey, c.lastKey);
        EXPECT_EQ(words[1], c.word1);
        EXPECT_EQ(words[2], c.word2);
        EXPECT_EQ(tui::WindowCount(), c.windows);
        // A zone of the program ends the menu on the press; the release is left to the caller.
        const bool endsOnThePress = !c.released && (c.lastKey == 0 || c.lastKey == key::F10);
        EXPECT_EQ(script::ScriptDone(), !endsOnThePress);
    }
}

TEST_F(Menu, BoxIsDraggedByItsTitleLineAndItsSubmenuFollows) {
    const Cells desktop = Snapshot();
    script::MousePress(8, 36);
    script::MouseMove(9, 38);
    // From 8,36 to 10,41 is 2 rows down and 5 columns right, which takes the box from 8,28 to
    // 10,33. Since it really moved, the menu goes on and reads the keys that follow.
    script::MouseRelease(10, 41);
    script::Key(Letter('h'));
    script::Key(key::Enter);
    Result r = Run();
    ASSERT_EQ(r.outcome, script::RunEnd::Returned);
    EXPECT_EQ(r.item, 1);
    ASSERT_EQ(tui::WindowCount(), 2);
    EXPECT_EQ(tui::TopWindow()->row, 17);  // 10 + 6 + 1
    EXPECT_EQ(tui::TopWindow()->col, 51);  // 33 + 18
    EXPECT_EQ(script::CharAt(10, 33), 0xC9);
    EXPECT_EQ(script::Text(11, 35, 9), "Aufnehmen");
    EXPECT_EQ(Attrs(16, 35, 14), std::vector<int>(14, 0x0F));
    // This is cell 8,28, the old top left corner, which must show the desktop again.
    EXPECT_EQ(Snapshot()[7 * 80 + 27], desktop[7 * 80 + 27]);

    // Resumed later, the main level is where it was dragged.
    script::Key(key::Esc);
    script::Key(key::Tab);
    ASSERT_EQ(Run().item, 6);
    EXPECT_EQ(tui::TopWindow()->row, 10);
    EXPECT_EQ(tui::TopWindow()->col, 33);
}

TEST_F(Menu, ADragThatReachesTheProgramInPiecesMovesTheBoxAllTheWay) {
    // A terminal hands over what it read at once: the press with the first
    // moves, or the last move with the release. The box is dragged from
    // where the button went down to where it came up, as when every report
    // comes on its own.
    const auto press = [] { script::MousePress(8, 36); };
    const auto move = [] { script::MouseMove(9, 38); };
    const auto release = [] { script::MouseRelease(10, 41); };
    struct Case {
        const char* name;
        std::function<void()> input;
    };
    // The move alone accounts for only 1 row and 2 columns; the rest comes from the position of
    // the release. Every grouping must therefore add up to 2 and 5 and end at 10,33.
    const Case cases[] = {
        {"each on its own", [&] { press(), move(), release(); }},
        {"the press with the move", [&] { script::Together([&] { press(), move(); }), release(); }},
        {"the move with the release", [&] { press(), script::Together([&] { move(), release(); }); }},
        {"all in one piece", [&] { script::Together([&] { press(), move(), release(); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        c.input();
        script::Key(key::Enter);
        Result r = Run();
        ASSERT_EQ(r.outcome, script::RunEnd::Returned);
        EXPECT_EQ(r.item, 1);
        // Enter rather than 0 shows that the drag was taken as a move and did not end the menu.
        EXPECT_EQ(r.lastKey, key::Enter);
        ASSERT_EQ(tui::WindowCount(), 1);
        EXPECT_EQ(tui::TopWindow()->row, 10);
        EXPECT_EQ(tui::TopWindow()->col, 33);
        EXPECT_TRUE(script::ScriptDone());
        tui::MenuClose(-1);
    }
}

}  // namespace

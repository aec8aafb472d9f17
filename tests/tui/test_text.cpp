// Text output: positions, fields, status lines, hot letters, window
// printing, and the number and path utilities.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/script_host.h"
#include "tests/support/start_up.h"
#include "tui/screen.h"
#include "tui/text.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

using script::Text;

// Prints onto an 80 by 25 screen and reads the cells back through the script host, checking
// characters and attributes as well as the cells next to them that must stay untouched. The
// fixture paints a background of dots first, and the window tests build on it by opening a window
// over that background. Position, attribute and wrap setting carry over from call to call, so
// SetUp puts them back before a test. The number and path tests at the end compare return values
// and need no screen.
class TextOutput : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::StartToolkit();
        tui::SetTextMemorySize(SIZE_MAX);
        // WriteCell counts rows and columns from 0, while the tui and script calls count from 1.
        // The attribute grows by one per column, so a test can tell a kept attribute from one
        // copied from a neighbour.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) pc::WriteCell(r, c, pc::MakeCell('.', uint8_t(0x10 + (r + c) % 0x60)));
        // Attribute 0 lets window text keep the attribute of the cells it lands on; without this
        // reset, the 0x4F set by one test would colour the window text of the next.
        tui::SetWindowTextAttr(0);
        tui::SetWindowWrap(0);
        tui::WindowLocate(1, 1);
    }
    void TearDown() override {
        // CloseWindow returns 0 once the stack is empty, which ends the loop. A test may therefore
        // stop at a failed ASSERT with windows still open.
        while (tui::CloseWindow()) {
        }
        tui::SetTextMemorySize(SIZE_MAX);
    }
};

// ---- positions ----

TEST_F(TextOutput, PrintAtKeepsAttributesAndRowZeroContinues) {
    const uint8_t attr = script::AttrAt(3, 10);
    tui::PrintAt(3, 10, "Name");
    EXPECT_EQ(Text(3, 10, 4), "Name");
    EXPECT_EQ(script::AttrAt(3, 10), attr);

    // "Name" fills columns 10 to 13, so row 0 continues at column 14: the colon and blank take 14
    // and 15, and "x" lands on 16.
    tui::PrintAttrAt(0, 50, ": ", 0x4F);  // the column is not used either
    tui::PrintText(0, 1, "x");
    EXPECT_EQ(Text(3, 10, 7), "Name: x");
    EXPECT_EQ(script::AttrAt(3, 14), 0x4F);
    // Column 16 lies six to the right of column 10, and the background attribute rises by one per
    // column, so attr + 6 means the cell kept its own.
    EXPECT_EQ(script::AttrAt(3, 16), attr + 6);

    // Past the last column the text goes on at the start of the next row.
    tui::PrintAt(5, 78, "abcde");
    EXPECT_EQ(Text(5, 78, 3), "abc");
    EXPECT_EQ(Text(6, 1, 2), "de");
    // After "de" in columns 1 and 2 of row 6 the stored position is column 3, so the continuation
    // follows the wrapped text, not the row first asked for.
    tui::PrintAt(0, 0, "f");
    EXPECT_EQ(script::CharAt(6, 3), 'f');
}

TEST_F(TextOutput, PrintFieldWritesExactlyItsWidth) {
    const std::string sixty(60, 'x');
    struct Case {
        std::string text;
        // The start counts from 1: "abcdef" from 3 in a width of 6 gives "cdef" and two cells of
        // character 0. A start of 0 or one past the text gives an empty field, still padded to
        // full width.
        int16_t start, width;
        std::string cells;
    };
    const Case cases[] = {
        {"abcdef", 3, 6, std::string("cdef\0\0", 6)},
        {"abc", 5, 4, std::string(4, '\0')},  // start beyond the end
        {"abc", 4, 2, std::string(2, '\0')},  // just past the end
        {"abc", 0, 3, std::string(3, '\0')},
        {sixty, 1, 40, std::string(40, 'x')},
        {"", 1, 2, std::string(2, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.start));
        // Puts the dots back, since the field of the previous case would otherwise stand where the
        // neighbour checks look.
        tui::PrintAt(8, 1, std::string(80, '.'));
        tui::PrintField(8, 5, c.text, c.start, c.width, 0);
        EXPECT_EQ(Text(8, 5, c.width), c.cells);
        EXPECT_EQ(script::CharAt(8, 5 + c.width), '.');
        EXPECT_EQ(script::CharAt(8, 4), '.');
    }
}

TEST_F(TextOutput, PrintFieldAttributes) {
    const uint8_t kept = script::AttrAt(9, 3);
    tui::PrintField(9, 3, "ab", 1, 4, 0);
    EXPECT_EQ(script::AttrAt(9, 3), kept);
    tui::PrintField(9, 3, "ab", 1, 4, 0x70);
    // The colour covers the whole field, including the two padding cells in columns 5 and 6.
    for (int c = 3; c <= 6; ++c) EXPECT_EQ(script::AttrAt(9, c), 0x70);
    EXPECT_NE(script::AttrAt(9, 7), 0x70);

    // When the field cannot be built, neither characters nor attributes change: the cells still
    // show "ab" in 0x70 from the call before.
    tui::SetTextMemorySize(3);  // no room for a field of 4
    tui::PrintField(9, 3, "zz", 1, 4, 0x1F);
    EXPECT_EQ(Text(9, 3, 2), "ab");
    EXPECT_EQ(script::AttrAt(9, 3), 0x70);
}

TEST_F(TextOutput, StatusLineSwitchesAttributesAtEveryCaret) {
    // Row 0 means the bottom row, 25. A caret takes no cell and swaps the two attributes, so "F1"
    // gets 0x74, " Hilfe" gets 0x70, and the rest of the row is cleared to character 0.
    tui::PrintStatusLine(0, "^F1^ Hilfe", 0x70, 0x74);
    EXPECT_EQ(Text(25, 1, 8), "F1 Hilfe");
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(script::AttrAt(25, c), 0x74);
    for (int c = 3; c <= 8; ++c) EXPECT_EQ(script::AttrAt(25, c), 0x70);
    for (int c = 9; c <= 80; ++c) {
        EXPECT_EQ(script::CharAt(25, c), 0);
        EXPECT_EQ(script::AttrAt(25, c), 0x70);
    }

    // 0, 0: the pair of the last call.
    tui::PrintStatusLine(2, "a^b", 0, 0);
    EXPECT_EQ(script::AttrAt(2, 1), 0x70);
    EXPECT_EQ(script::AttrAt(2, 2), 0x74);
    // The padding goes back to the normal attribute even though the text ended with the second one
    // switched on.
    EXPECT_EQ(script::AttrAt(2, 3), 0x70);
    EXPECT_EQ(script::CharAt(2, 3), 0);
}

TEST_F(TextOutput, LongStatusLineRunsOnWithoutClearing) {
    // The 80 dashes fill row 3, and the caret then switches to 0x1C for "xy" on row 4. Text longer
    // than a row gets no padding, so the dot in column 3 stays.
    tui::PrintStatusLine(3, std::string(80, '-') + "^xy", 0x1E, 0x1C);
    EXPECT_EQ(Text(3, 1, 80), std::string(80, '-'));
    EXPECT_EQ(Text(4, 1, 3), "xy.");
    EXPECT_EQ(script::AttrAt(4, 1), 0x1C);
    EXPECT_NE(script::AttrAt(4, 3), 0x1E);

    tui::PrintStatusLine(5, std::string(80, '='), 0x1E, 0x1C);  // exactly full: nothing more
    EXPECT_EQ(script::CharAt(6, 1), '.');
}

TEST_F(TextOutput, HotTextMarksTheLetterAfterTheCaret) {
    struct Case {
        const char* text;
        const char* shown;
        const char* hotCells;  // 'h' where the hot attribute is
        // The returned letter is the one after the last caret that has a letter behind it, in the
        // case it was written: "a^b^c" colours both b and c but returns 'c'. With no such letter
        // it is 0.
        uint8_t hot;
    };
    const Case cases[] = {
        {"^Datei", "Datei", "h....", 'D'},
        {"Be^enden", "Beenden", "..h....", 'e'},
        {"Ende", "Ende", "....", 0},
        {"a^b^c", "abc", ".hh", 'c'},
        {"ab^", "ab", "..", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int length = int(std::string(c.shown).size());
        tui::HotText result = tui::PrintHotText(12, 20, c.text, 0x70, 0x74);
        EXPECT_EQ(result.hot, c.hot);
        EXPECT_EQ(result.cells, length);
        EXPECT_EQ(Text(12, 20, length), c.shown);
        for (int i = 0; i < length; ++i) EXPECT_EQ(script::AttrAt(12, 20 + i), c.hotCells[i] == 'h' ? 0x74 : 0x70) << i;
    }
}

// ---- window printing ----

class WindowPrinting : public TextOutput {
protected:
    // Window at row 5, column 10, 60 wide (58 inner columns) and 5 high (3 inner rows).
    void SetUp() override {
        TextOutput::SetUp();
        ASSERT_EQ(tui::OpenWindow(5, 10, 5, 60, 0x1F, 1, 0), -1);
        tui::WindowLocate(1, 1);
    }
    static std::string Inner(int row) { return Text(5 + row, 11, 58); }
    // The text must not be longer than the 58 inner columns, because the subtraction is unsigned
    // and would wrap around.
    static std::string Blank(std::string text) { return text + std::string(58 - text.size(), ' '); }
};

TEST_F(WindowPrinting, LongLinesAreCutAtTheInnerEdge) {
    std::string line;
    for (int i = 0; i < 70; ++i) line.push_back(char('A' + i % 26));
    // Of the 70 characters the last 12 are dropped, and the cursor still moves to the start of the
    // next inner line.
    tui::WindowPrint(line);
    EXPECT_EQ(Inner(1), line.substr(0, 58));
    EXPECT_EQ(script::CharAt(6, 69), 0xB3);  // the frame
    EXPECT_EQ(Inner(2), Blank(""));
    EXPECT_EQ(tui::CursorRow(), 7);
    EXPECT_EQ(tui::CursorColumn(), 11);
}

TEST_F(WindowPrinting, WrapCarriesOnOnTheNextLine) {
    tui::SetWindowWrap(1);
    tui::WindowPrint(std::string(58, 'a') + "bcd");
    EXPECT_EQ(Inner(1), std::string(58, 'a'));
    EXPECT_EQ(Inner(2), Blank("bcd"));
    EXPECT_EQ(tui::CursorRow(), 8);
}

TEST_F(WindowPrinting, TheLastLineScrollsTheInterior) {
    tui::FillAttr(8, 11, 1, 58, 0x4E);  // the last inner row in another colour
    // The third print uses the last inner row, and its line advance scrolls at once. "eins" is
    // lost and the bottom row is blank again, ready for the next print.
    for (const char* line : {"eins", "zwei", "drei"}) tui::WindowPrint(line);
    EXPECT_EQ(Inner(1), Blank("zwei"));
    EXPECT_EQ(Inner(2), Blank("drei"));
    EXPECT_EQ(Inner(3), Blank(""));
    EXPECT_EQ(script::AttrAt(8, 11), 0x4E);  // filled in the attribute of its first cell
    tui::WindowPrint("vier");
    EXPECT_EQ(Inner(2), Blank("vier"));
    EXPECT_EQ(tui::CursorRow(), 8);
    // The frame stays whole.
    EXPECT_EQ(Text(5, 10, 3), "\xDA\xC4\xC4");
    EXPECT_EQ(Text(9, 10, 3), "\xC0\xC4\xC4");
    for (int r = 6; r <= 8; ++r) {
        EXPECT_EQ(script::CharAt(r, 10), 0xB3);
        EXPECT_EQ(script::CharAt(r, 69), 0xB3);
    }
    EXPECT_EQ(script::CharAt(6, 70), '.');
}

TEST_F(WindowPrinting, LineEndingsAndTabStops) {
    struct Case {
        // A last ";" keeps the cursor behind the text, a last "," moves it to the next tab stop.
        // Stops lie at inner columns 1, 9, 17 and so on, so "ab," ends at inner column 9, screen
        // column 19. In the final case the tab runs from column 57 to 65: two blanks end row 1 and
        // six start row 2, although wrapping is off.
        std::vector<std::string> prints;
        std::string row1, row2;
        int cursorCol;  // screen column after the last print (row 1 unless row2 is set)
    };
    const Case cases[] = {
        {{"Name;", "Meier"}, "NameMeier", "", 11},
        {{"ab\tc"}, "ab      c", "", 11},
        {{"ab,", "x"}, "ab      x", "", 11},
        {{"ab,"}, "ab", "", 19},
        {{"Ort;"}, "Ort", "", 14},
        {{"a;b"}, "a;b", "", 11},                        // only a last ";" is special
        {{"12345678\t9"}, "12345678        9", "", 11},  // from column 9 to 17
        {{"", "x"}, "", "x", 11},
        {{std::string(56, 'z') + "\tq"}, std::string(56, 'z'), "      q", 11},  // the tab passes the edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prints[0]);
        // Gives the case a fresh background and a new window with the position at its top left.
        SetUp();
        for (const std::string& text : c.prints) tui::WindowPrint(text);
        EXPECT_EQ(Inner(1), Blank(c.row1));
        EXPECT_EQ(Inner(2), Blank(c.row2));
        EXPECT_EQ(tui::CursorColumn(), c.cursorCol);
        tui::CloseWindow();
    }
}

TEST_F(WindowPrinting, TextAttributeAndLocate) {
    tui::WindowLocate(2, 5);
    EXPECT_EQ(tui::CursorRow(), 7);
    EXPECT_EQ(tui::CursorColumn(), 15);
    const uint8_t before = script::AttrAt(7, 15);
    tui::WindowPrint("ab;");
    EXPECT_EQ(script::AttrAt(7, 15), before);
    tui::SetWindowTextAttr(0x4F);
    tui::WindowPrint("cd");
    EXPECT_EQ(Text(7, 15, 4), "abcd");
    EXPECT_EQ(script::AttrAt(7, 17), 0x4F);
}

TEST_F(TextOutput, WindowPrintNeedsAWindow) {
    tui::WindowLocate(3, 3);
    EXPECT_EQ(tui::CursorRow(), 1);  // only stored
    tui::WindowPrint("nothing");
    EXPECT_EQ(Text(4, 4, 7), ".......");
    ASSERT_EQ(tui::OpenWindow(2, 2, 10, 20, 0x70, 1, 0), -1);
    // The position stored before the window existed is used now: inner 3, 3 of a window at 2, 2 is
    // screen 5, 5. The earlier print without a window did not move it on.
    tui::WindowPrint("here");
    EXPECT_EQ(Text(5, 5, 4), "here");
}

// ---- utilities ----

TEST(NumberToString, DigitsInTheChosenBase) {
    // Radix 0 stands for decimal and 1 for hexadecimal, beside the plain values 2, 10 and 16.
    // Others, such as 3, 8 or -1, give an empty string.
    struct Case {
        uint16_t value;
        int16_t radix;
        const char* digits;
    };
    const Case cases[] = {
        {0, 0, "0"}, {255, 1, "FF"}, {1234, 0, "1234"}, {65535, 10, "65535"}, {5, 2, "101"}, {0xBEEF, 16, "BEEF"},
        {0, 2, "0"}, {10, 1, "A"},   {7, 3, ""},        {7, 8, ""},           {7, -1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(tui::NumberToString(c.value, c.radix), c.digits) << c.value << "/" << c.radix;
}

TEST(SplitPath, SplitsDriveDirectoryAndName) {
    struct Case {
        std::string path;
        int16_t code;
        const char *drive, *dir, *name;
    };
    const Case cases[] = {
        {"C:\\daten\\liste.dat", 0, "C:", "\\daten\\", "liste.dat"},
        {"z:liste.dat", 0, "z:", "", "liste.dat"},
        {"Z:\\a\\b\\c", 0, "Z:", "\\a\\b\\", "c"},
        {"liste.dat", 0, "", "", "liste.dat"},
        {"twelve_chars", 0, "", "", "twelve_chars"},
        {"C:\\liste.text", 4, "C:", "\\", ""},
        {"C:\\ninechars.dat", 3, "C:", "\\", ""},
        {"thirteen_char", 3, "", "", ""},
        {"C:\\daten\\", 3, "C:", "\\daten\\", ""},
        {"1:liste.dat", 1, "", "", ""},
        {"", 6, "", "", ""},
        {std::string(66, 'a'), 6, "", "", ""},
        {"a.b.c", 0, "", "", "a.b.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Filled beforehand to show that the parts are overwritten on failure too. With codes 3
        // and 4 the drive and directory found so far are still handed back, while codes 1 and 6
        // leave the parts empty.
        std::string drive = "old", dir = "old", name = "old";
        EXPECT_EQ(tui::SplitPath(c.path, drive, dir, name), c.code);
        EXPECT_EQ(drive, c.drive);
        EXPECT_EQ(dir, c.dir);
        EXPECT_EQ(name, c.name);
    }
}

TEST(SplitPath, NoMemoryForThePartsGivesCodeFive) {
    script::Start();
    tui::InitToolkit();
    // Four bytes hold the drive "C:" but not the seven characters of "\daten\", so the split stops
    // after the drive.
    tui::SetTextMemorySize(4);
    std::string drive, dir, name;
    EXPECT_EQ(tui::SplitPath("C:\\daten\\liste.dat", drive, dir, name), 5);
    EXPECT_EQ(drive, "C:");
    EXPECT_EQ(dir, "");
    EXPECT_EQ(name, "");
    // This test has no fixture to lift the limit again afterwards.
    tui::SetTextMemorySize(SIZE_MAX);
}

}  // namespace

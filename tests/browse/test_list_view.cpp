// "Ansehen": the list file's lines in the scrolling list window.

#include <gtest/gtest.h>

#include <fstream>

#include "browse/list_view.h"
#include "platform/keys.h"
#include "platform/script_host.h"
#include "shell/error_handler.h"
#include "store/address.h"
#include "tests/support/files.h"
#include "tests/support/records.h"
#include "tests/support/start_up.h"
#include "tests/support/temp_dir.h"
#include "tui/input.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

using browse::LineTable;

TEST(KeepInView, KeepsThePositionOnAVisibleLine) {
    struct Case {
        int16_t lower, upper, first, visible, position;
        int16_t wantFirst, wantPosition;
    };
    const Case cases[] = {
        {0, 100, 0, 22, 5, 0, 5},      // inside: nothing moves
        {0, 100, 0, 22, 21, 0, 21},    // the last visible line
        {0, 100, 0, 22, 22, 1, 22},    // one below: the view follows
        {0, 100, 30, 22, 10, 10, 10},  // above the view: it jumps up
        {0, 6, 22, 22, 50, 6, 6},      // clamped to upper, then the view goes to it
        {0, 100, -5, 22, -3, 0, 0},    // clamped to lower
    };
    for (const Case& c : cases) {
        int16_t first = c.first, position = c.position;
        browse::KeepInView(c.lower, c.upper, first, c.visible, position);
        EXPECT_EQ(first, c.wantFirst) << c.first << " " << c.position;
        EXPECT_EQ(position, c.wantPosition) << c.first << " " << c.position;
    }
}

TEST(LastUsedLine, CountsBlankLinesAsUsed) {
    LineTable lines(601);
    EXPECT_EQ(browse::LastUsedLine(lines), -1);
    lines[5] = "\"x\"";
    EXPECT_EQ(browse::LastUsedLine(lines), 6);
    lines[9] = "   ";
    EXPECT_EQ(browse::LastUsedLine(lines), 10);
}

// The table is read from the list every store function works on.
TEST(LineTable, ReadsTheStoresListFile) {
    testing_support::TempDir dir;
    std::ofstream("andere.dat", std::ios::binary) << "\"ANDERE\"\r\n";
    store::SetListPath("andere.dat");
    const LineTable table = browse::ReadLineTable();
    store::SetListPath(store::kListFile);
    EXPECT_EQ(table[0].text, "\"ANDERE\"");
}

class ListView : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::StartToolkit();
        shell::InstallErrorHandler();
    }
    // Runs the list view until it waits for keys the script does not have.
    void Show() { script::Run(browse::ShowAddressList); }
    testing_support::TempDir dir;
};

using testing_support::Record;
using testing_support::WriteList;

// The indicator in the bottom frame starts at column 4: ┤line:column├────────.
std::string IndicatorOnScreen() {
    std::string row = script::Row(24);
    size_t start = row.find("┤");
    size_t end = row.find("├", start);
    return start == std::string::npos || end == std::string::npos ? "" : row.substr(start + 3, end - start - 3);
}

TEST_F(ListView, ShowsTheStoredLinesWithTheirQuotes) {
    WriteList(Record("M\x9aLLER") + Record("SCHULZ"));
    Show();
    EXPECT_EQ(script::Text(2, 1, 10), "\xB3 \"M\x9aLLER\"");
    EXPECT_EQ(script::AttrAt(2, 3), 0x30);
    EXPECT_EQ(script::CharAt(1, 1), 0xDA);
    EXPECT_EQ(script::AttrAt(1, 1), 0x31);
    EXPECT_EQ(script::Text(9, 1, 10), "\xB3 \"SCHULZ\"");
    EXPECT_EQ(IndicatorOnScreen(), "1:1");
    EXPECT_EQ(script::CharAt(2, 80), 0x1E);   // vertical bar on the right frame: ▲ row 2 …
    EXPECT_EQ(script::CharAt(22, 80), 0x1F);  // … ▼ row 22
    EXPECT_EQ(script::CharAt(24, 60), 0x11);  // horizontal bar on the bottom frame: ◄ column 60 …
    EXPECT_EQ(script::CharAt(24, 76), 0x10);  // … ► column 76
}

TEST_F(ListView, KeysMoveTheCursorAsTheTableSays) {
    WriteList(Record("ABCDEFGHIJKLM") + Record("B"));  // line 0 is 15 characters with its quotes
    struct Case {
        std::vector<uint16_t> keys;
        const char* indicator;
    };
    const Case cases[] = {
        {{key::Down, key::Down}, "3:1"},
        {{key::CtrlPgDn}, "14:1"},  // the empty line after the last address
        {{key::CtrlPgDn, key::CtrlPgUp}, "1:1"},
        {{key::End}, "1:16"},  // just after the last character
        {{key::End, key::Home}, "1:1"},
        {{key::Right, key::Right, key::Left}, "1:2"},
        {{key::PgDn}, "14:1"},  // stops at the last line
        {{key::Up}, "1:1"},     // stops at the first
    };
    for (const Case& c : cases) {
        SetUp();
        for (uint16_t k : c.keys) script::Key(k);
        Show();
        EXPECT_EQ(IndicatorOnScreen(), c.indicator) << c.indicator;
    }
}

TEST_F(ListView, PgDnNearTheEndPutsTheLastLineAtTheTop) {
    std::string file;
    for (int i = 0; i < 5; ++i) file += Record("NAME" + std::to_string(i));  // 35 lines
    WriteList(file);
    script::Keys({key::PgDn, key::PgDn});
    Show();
    EXPECT_EQ(IndicatorOnScreen(), "35:1");
    EXPECT_EQ(script::Text(2, 3, 10), std::string(10, '\0'));  // line 35 is the empty one, at the top
    EXPECT_EQ(script::Text(3, 3, 10), std::string(10, '\0'));  // nothing below it
}

TEST_F(ListView, TabsAreShownAsBlanksToTheNextMultipleOfEight) {
    WriteList("ab\tc\r\n");
    script::Key(key::End);
    Show();
    EXPECT_EQ(script::CharAt(2, 3), 'a');
    EXPECT_EQ(script::CharAt(2, 11), 'c');
    EXPECT_EQ(IndicatorOnScreen(), "1:10");
}

// A line of TABs and letters that is `width` columns wide once its TABs are expanded.
std::string LineOfWidth(uint64_t width) { return std::string(width / 8, '\t') + std::string(width % 8, 'x'); }

TEST_F(ListView, EndReachesTheLastColumnOfLinesWiderThanSixteenBits) {
    for (uint64_t width : {65534, 65535, 65536, 65537, 131071}) {
        SetUp();
        WriteList(LineOfWidth(width) + "\r\n\"A\"\r\n");
        script::Key(key::End);
        Show();
        EXPECT_EQ(IndicatorOnScreen(), "1:" + std::to_string(width + 1)) << width;
        // the view ends with the line's last column, the cursor just after it
        EXPECT_EQ(script::CharAt(2, 77), width % 8 ? 'x' : ' ') << width;
        EXPECT_EQ(script::CharAt(2, 78), 0) << width;
        EXPECT_EQ(script::Text(3, 3, 3), std::string(3, '\0')) << width;  // the short line below, scrolled past
        EXPECT_EQ(script::CharAt(24, 75), 0x1D) << width;                 // 99 percent: the track's last cell
    }
}

TEST_F(ListView, KeysMoveThroughALineWiderThanSixteenBits) {
    const uint64_t width = 65537;
    struct Case {
        std::vector<uint16_t> keys;
        std::string indicator;
        int row;          // the cursor's screen row
        char firstShown;  // the character in the first text column of that row
    };
    const Case cases[] = {
        {{key::End, key::Left}, "1:65537", 2, ' '},
        {{key::End, key::Right}, "1:65538", 2, ' '},  // no further than just after the end
        {{key::End, key::Home}, "1:1", 2, ' '},
        {{key::End, key::Down}, "2:256", 3, 0},  // the short line below keeps the usual limit
        {std::vector<uint16_t>(80, key::Right), "1:81", 2, ' '},
    };
    for (const Case& c : cases) {
        SetUp();
        WriteList(LineOfWidth(width) + "\r\n\"A\"\r\n");
        for (uint16_t k : c.keys) script::Key(k);
        Show();
        EXPECT_EQ(IndicatorOnScreen(), c.indicator) << c.indicator;
        EXPECT_EQ(char(script::CharAt(c.row, 3)), c.firstShown) << c.indicator;
    }
}

TEST_F(ListView, TheHorizontalThumbSpansAWideLine) {
    WriteList(LineOfWidth(131071) + "\r\n");
    script::MousePress(24, 61);  // the track: columns 61 .. 75 on the bottom frame
    script::MouseMove(24, 68);
    script::MouseRelease(24, 68);
    Show();
    // (68 - 61) * 100 / 14 = 50 percent of the line's end, 131,072
    EXPECT_EQ(IndicatorOnScreen(), "1:65537");
    EXPECT_EQ(script::CharAt(24, 68), 0x1D);
    EXPECT_EQ(script::Text(2, 3, 76), std::string(76, ' '));
}

TEST_F(ListView, AWideLineLeavesNoFileOpenAfterTheView) {
    WriteList(LineOfWidth(65536) + "\r\n");
    for (int i = 0; i < 10; ++i) {  // more views than there are file handles
        script::Key(key::Esc);
        EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::RunEnd::Returned);
    }
    script::Key(key::End);
    Show();
    EXPECT_EQ(IndicatorOnScreen(), "1:65537");
}

TEST_F(ListView, TheCursorColumnStopsAt256OnShortLinesAndAtTheEndOfLongerOnes) {
    const std::string longLine = std::string(299, 'x') + "E";
    struct Case {
        std::string line;
        std::vector<uint16_t> keys;
        const char* indicator;
    };
    const Case cases[] = {
        {"\"ABC\"", std::vector<uint16_t>(300, key::Right), "1:256"},
        {longLine, {key::End}, "1:301"},
        {longLine, std::vector<uint16_t>(400, key::Right), "1:301"},
    };
    for (const Case& c : cases) {
        SetUp();
        WriteList(c.line + "\r\n");
        for (uint16_t k : c.keys) script::Key(k);
        Show();
        EXPECT_EQ(IndicatorOnScreen(), c.indicator) << c.indicator;
    }
    EXPECT_EQ(script::CharAt(2, 77), 'E');  // the last character in the last column but one
}

TEST_F(ListView, AShorterIndicatorLeavesNoDigitsOfAWiderOneInTheFrame) {
    const LineTable lines(601);
    for (int64_t wide : {int64_t(999), int64_t(1073741824), int64_t(4294967305), INT64_MAX - 1}) {
        SetUp();
        tui::OpenWindow(1, 1, 24, 80, 0x31, 1, 0);
        const std::string frame = script::Text(24, 1, 80);
        browse::DrawListPage(2, 3, 22, 76, lines, 0, wide - 75, 0, wide, 0x30);
        browse::DrawListPage(2, 3, 22, 76, lines, 0, 0, 0, 0, 0x30);
        EXPECT_EQ(script::Text(24, 1, 80), frame.substr(0, 3) + "\2641:1\xC3" + frame.substr(8)) << wide;
    }
}

TEST_F(ListView, EmptyFileShowsAnEmptyWindow) {
    WriteList("");
    Show();
    EXPECT_EQ(IndicatorOnScreen(), "1:1");
    EXPECT_EQ(script::CharAt(3, 80), 0x12);   // vertical thumb at the top of its track
    EXPECT_EQ(script::CharAt(24, 61), 0x1D);  // horizontal thumb at the left
}

TEST_F(ListView, AnyOtherKeyRestartsTheView) {
    WriteList(Record("A") + Record("B"));
    script::Keys({key::Down, key::Down, key::Enter});
    Show();
    EXPECT_EQ(IndicatorOnScreen(), "1:1");
}

TEST_F(ListView, EscLeavesAndGivesTheScreenBack) {
    WriteList(Record("A"));
    std::string before = script::Screen();
    script::Keys({key::Down, key::Esc});
    EXPECT_EQ(script::Run(browse::ShowAddressList).outcome, script::RunEnd::Returned);
    EXPECT_EQ(tui::WindowCount(), 0);
    EXPECT_EQ(tui::MouseZoneCount(), 0);
    EXPECT_EQ(script::Screen(), before);
}

TEST_F(ListView, OnlyTheFirst601LinesAreKept) {
    std::string file;
    for (int i = 0; i < 700; ++i) file += "line " + std::to_string(i) + "\r\n";
    WriteList(file);
    script::Key(key::CtrlPgDn);
    Show();
    EXPECT_EQ(IndicatorOnScreen(), "579:1");  // last line a 22-line page can start from: 600 - 22 + 1
}

TEST_F(ListView, ClickingTheDownArrowMovesCursorAndViewUntilTheCursorIsOnTop) {
    WriteList(Record("A"));  // lines 0..6
    for (int i = 0; i < 10; ++i) {
        script::Click(22, 80);
        script::WaitTicks(8);
    }
    Show();
    EXPECT_EQ(IndicatorOnScreen(), "7:1");
    EXPECT_EQ(script::Text(2, 3, 5), std::string(5, '\0'));  // line 7 (the empty one) at the top
    EXPECT_EQ(script::Text(3, 3, 5), std::string(5, '\0'));
}

TEST_F(ListView, DraggingTheVerticalThumbMovesTheCursorByItsPercentage) {
    WriteList(Record("A"));     // lines 0..6, the last reachable one is 6
    script::MousePress(3, 80);  // the track: rows 3 .. 21 on the right frame
    script::MouseMove(12, 80);
    script::MouseRelease(12, 80);
    Show();
    // (12 - 3) * 100 / 18 = 50 percent of line 6 is line 3
    EXPECT_EQ(IndicatorOnScreen(), "4:1");
}

// A click leaves its release counted; the drag that follows must still see its own release.
TEST_F(ListView, DraggingTheThumbAfterAClickEndsWhenTheButtonIsReleased) {
    WriteList(Record("A"));
    for (auto [row, col] : {std::pair{5, 10}, std::pair{22, 80}, std::pair{24, 76}}) {  // text, ▼, ►
        SetUp();
        script::Click(row, col);
        script::MousePress(3, 80);
        script::MouseMove(12, 80);
        script::MouseRelease(12, 80);
        Show();
        EXPECT_EQ(IndicatorOnScreen().substr(0, 2), "4:") << row << "," << col;
    }
}

TEST_F(ListView, ClickInTheTextPutsTheCursorThere) {
    WriteList(Record("ABCDEFG"));
    script::Click(5, 10);
    Show();
    EXPECT_EQ(IndicatorOnScreen(), "4:8");
}

TEST_F(ListView, MissingFileEndsTheProgramThroughTheHandler) {
    script::Key(key::Enter);
    script::RunResult result = script::Run(browse::ShowAddressList);
    EXPECT_EQ(result.outcome, script::RunEnd::Exited);
    EXPECT_EQ(result.exitCode, 0);
}

}  // namespace

// Windows, boxes and frames: the window stack, box drawing, shadows,
// titles, the close box and dragging with the mouse.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/script_host.h"
#include "tests/support/screen.h"
#include "tests/support/start_up.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

using testing_support::Cells;

// Checks windows mainly by comparing pictures of the whole screen: take a snapshot, open, draw,
// drag or close, then list the cells that differ. Cell reads the live screen and At reads a
// snapshot, both with rows and columns counted from 1. The drag and close box tests queue mouse
// events through the script host first and then run toolkit code that consumes them; GetKey has to
// take the press before DragWindow can follow it. Tests that loop over a table often call SetUp
// again, so that a case starts from the same background.
uint16_t Cell(int row, int col) { return pc::ReadCell(row - 1, col - 1); }

using testing_support::Snapshot;

using script::Text;

// A snapshot holds the rows one after another, 80 cells each: row 3, column 4 is index 2 * 80 + 3
// = 163.
uint16_t At(const Cells& cells, int row, int col) { return cells[size_t((row - 1) * 80 + col - 1)]; }

using testing_support::Differences;

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::StartToolkit();
        tui::SetTextMemorySize(SIZE_MAX);
        // Every cell different, so that a misplaced restore shows.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                pc::WriteCell(r, c, pc::MakeCell(uint8_t('A' + (r * 3 + c) % 26), uint8_t(0x10 + (r + c) % 0x60)));
    }
    void TearDown() override {
        // Ends when CloseWindow returns 0 for an empty stack, so windows left by a failed test do
        // not reach the next one.
        while (tui::CloseWindow()) {
        }
        tui::SetTextMemorySize(SIZE_MAX);
    }
};

// ---- boxes ----

TEST_F(Windows, FrameStylesUseTheirCharactersInDrawingPositions) {
    // top-left, top-right, left, right, bottom-left, bottom-right, top, bottom
    const char* styles[] = {
        "\x20\x20\x20\x20\x20\x20\x20\x20", "\xDA\xBF\xB3\xB3\xC0\xD9\xC4\xC4", "\xC9\xBB\xBA\xBA\xC8\xBC\xCD\xCD",
        "\xD6\xB7\xBA\xBA\xD3\xBD\xC4\xC4", "\xD5\xB8\xB3\xB3\xD4\xBE\xCD\xCD", "\xDB\xDB\xDB\xDB\xDB\xDB\xDF\xDC",
        "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1", "\x5F\x5F\x20\x20\x5F\x5F\x5F\x5F", "\xD6\xBF\xBA\xB3\xC8\xBE\xC4\xCD",
        "\xDA\xB7\xB3\xBA\xD4\xBC\xC4\xCD", "\xC1\xC3\xDD\xDE\xCA\xCC\xC2\xCB",
    };
    for (int16_t style = 0; style <= 10; ++style) {
        SCOPED_TRACE(style);
        tui::DrawBox(5, 10, 4, 6, 0x1E, style, 0, 0);
        // Read as unsigned bytes, because the frame characters lie above 0x7F and could turn
        // negative as plain char.
        const auto* f = reinterpret_cast<const uint8_t*>(styles[style]);
        // The probes follow the order of the style strings: four corners and two sides mixed as
        // listed, then top and bottom. Left and right are read on different rows, top and bottom
        // in different columns.
        const int probes[8][2] = {{5, 10}, {5, 15}, {6, 10}, {7, 15}, {8, 10}, {8, 15}, {5, 12}, {8, 13}};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(script::CharAt(probes[i][0], probes[i][1]), f[i]) << "position " << i;
            EXPECT_EQ(script::AttrAt(probes[i][0], probes[i][1]), 0x1E);
        }
    }
}

TEST_F(Windows, ThreeDimensionalFramesColourTheirTwoHalves) {
    struct Case {
        // The tens digit of the frame picks the relief and the units digit the line style: 12 is
        // style 2 sunken, 21 is style 1 raised. The background half of the attribute is kept and
        // the foreground is replaced, so 0x70 becomes 0x78 and 0x7F.
        int16_t attr, frame;
        uint8_t topLeft, bottomRight;  // attribute of the top/left parts and of the bottom/right parts
        uint8_t character;             // top side
    };
    const Case cases[] = {
        {0x70, 2, 0x70, 0x70, 0xCD},  {0x70, 12, 0x78, 0x7F, 0xCD},  // sunken: dark grey above and left
        {0x70, 22, 0x7F, 0x78, 0xCD},                                // raised
        {0x1E, 21, 0x19, 0x18, 0xC4},                                // blue: light blue, dark grey
        {0xA0, 13, 0xA2, 0xAF, 0xC4},                                // bright green background: dark is green
        {0xF0, 24, 0xF7, 0xF8, 0xCD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        tui::DrawBox(3, 20, 5, 10, c.attr, c.frame, 0, 1);
        // The bottom left corner belongs to the top/left half, and the top right corner to the
        // other half.
        for (auto [row, col] : {std::pair{3, 20}, {3, 25}, {5, 20}, {7, 20}})
            EXPECT_EQ(script::AttrAt(row, col), c.topLeft);
        for (auto [row, col] : {std::pair{3, 29}, {5, 29}, {7, 29}, {7, 25}})
            EXPECT_EQ(script::AttrAt(row, col), c.bottomRight);
        EXPECT_EQ(script::CharAt(3, 25), c.character);
        // The fill takes the bottom/right colour.
        EXPECT_EQ(script::CharAt(5, 25), ' ');
        EXPECT_EQ(script::AttrAt(5, 25), c.bottomRight);
    }
}

TEST_F(Windows, ThinBoxesAreOneLineOfTheirSideCharacter) {
    struct Case {
        int16_t height, width;
        uint8_t character;
    };
    // Height 0 counts as 1. A box one row high is drawn with the top character of its style, one
    // column wide with the left side character.
    const Case cases[] = {{1, 6, 0xCD}, {0, 6, 0xCD}, {4, 1, 0xBA}};
    for (const Case& c : cases) {
        // Paints the background anew, so that the number of changed cells is counted without the
        // line of the case before.
        SetUp();
        Cells before = Snapshot();
        // Shadow 2 and fill are asked for on purpose, to show that a thin box ignores them.
        // Attribute 0x22 becomes 0x2A: same background, light foreground.
        tui::DrawBox(10, 30, c.height, c.width, 0x22, 12, 2, 1);  // sunken: drawn in the light colour
        Cells after = Snapshot();
        const int rows = c.height <= 1 ? 1 : c.height, cols = c.height <= 1 ? c.width : 1;
        for (int r = 10; r < 10 + rows; ++r)
            for (int col = 30; col < 30 + cols; ++col) {
                EXPECT_EQ(script::CharAt(r, col), c.character);
                EXPECT_EQ(script::AttrAt(r, col), 0x2A);
            }
        // No fill and no shadow: nothing else changed.
        EXPECT_EQ(Differences(before, after).size(), size_t(rows * cols));
    }
}

TEST_F(Windows, ShadowStylesShadeTheirStripsAndKeepTheCharacters) {
    // Box at row 5, column 10, 4 high, 8 wide.
    struct Case {
        int16_t shadow;
        // Columns on the screen for a box in columns 10 to 17. Styles 1 and 3 fall to the left, 2
        // and 4 to the right; 1 and 2 are two columns wide at the side, 3 and 4 one. A range such
        // as 0 to -1 is empty, so styles 0 and 5 expect no shadow.
        int bottomFrom, bottomTo, sideFrom, sideTo;  // bottom strip on row 9; side strip on rows 6..9
    };
    const Case cases[] = {
        {1, 8, 15, 8, 9},    {2, 12, 19, 18, 19}, {3, 9, 15, 9, 9},
        {4, 11, 17, 18, 18}, {0, 0, -1, 0, -1},   {5, 0, -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shadow);
        SetUp();
        Cells before = Snapshot();
        tui::DrawBox(5, 10, 4, 8, 0x1F, 1, c.shadow, 1);
        // The area reaches past the strips on all sides, so a shadow that is too long or shifted
        // shows up as well.
        for (int r = 4; r <= 10; ++r)
            for (int col = 6; col <= 22; ++col) {
                if (r >= 5 && r <= 8 && col >= 10 && col <= 17) continue;  // the box
                bool shaded = (r == 9 && col >= c.bottomFrom && col <= c.bottomTo) ||
                              (r >= 6 && r <= 9 && col >= c.sideFrom && col <= c.sideTo);
                // A shaded cell keeps its character and takes attribute 0x07; the remaining cells
                // must equal the background.
                uint16_t old = At(before, r, col);
                EXPECT_EQ(Cell(r, col), shaded ? pc::MakeCell(pc::CellChar(old), 0x07) : old) << r << "," << col;
            }
    }
}

TEST_F(Windows, ShadowStyleTwoExample) {
    Cells before = Snapshot();
    ASSERT_EQ(tui::OpenWindow(3, 1, 5, 20, 0x1F, 1, 2), -1);
    for (int r = 4; r <= 8; ++r)
        for (int col : {21, 22}) EXPECT_EQ(Cell(r, col), pc::MakeCell(pc::CellChar(At(before, r, col)), 0x07));
    // The window covers rows 3 to 7 and columns 1 to 20. Its bottom strip on row 8 starts two
    // columns in, at 3, and ends at 22 under the side strip.
    for (int col = 3; col <= 22; ++col) EXPECT_EQ(Cell(8, col), pc::MakeCell(pc::CellChar(At(before, 8, col)), 0x07));
    EXPECT_EQ(Cell(8, 2), At(before, 8, 2));
    EXPECT_EQ(Cell(3, 21), At(before, 3, 21));
    EXPECT_EQ(Cell(9, 22), At(before, 9, 22));
}

TEST_F(Windows, ClosingRestoresTheWindowAndItsShadow) {
    for (int16_t shadow = 0; shadow <= 4; ++shadow) {
        SCOPED_TRACE(shadow);
        Cells before = Snapshot();
        ASSERT_EQ(tui::OpenWindow(6, 12, 7, 30, 0x4E, 22, shadow), -1);
        // Makes sure the window drew something; otherwise the comparison after closing would pass
        // without proving a restore.
        EXPECT_NE(Differences(before, Snapshot()).size(), 0u);
        ASSERT_EQ(tui::CloseWindow(), -1);
        EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{});
    }
}

TEST_F(Windows, AWindowWithoutAttributeDrawsNothing) {
    Cells before = Snapshot();
    ASSERT_EQ(tui::OpenWindow(6, 12, 7, 30, 0, 2, 2), -1);
    EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{});
    // Draws into the area by hand. Although opening drew nothing, the cells below were saved, so
    // closing has to remove these marks.
    tui::FillRect(7, 13, 5, 28, 'x', 0x70);
    ASSERT_EQ(tui::CloseWindow(), -1);
    EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{});
}

// ---- the stack ----

TEST_F(Windows, FiftyWindowsOpenAndCloseInOrder) {
    std::vector<Cells> screens;
    for (int i = 0; i < 50; ++i) {
        // Entry i is the screen just before window i opened, and so what closing window i must
        // bring back.
        screens.push_back(Snapshot());
        // The steps keep the windows overlapping and on the screen, shadows included, while
        // running through the frame styles 0 to 10 and shadows 0 to 4.
        ASSERT_EQ(tui::OpenWindow(int16_t(1 + i % 15), int16_t(3 + i), 8, 20, int16_t(0x10 + i), int16_t(i % 11),
                                  int16_t(i % 5)),
                  -1)
            << i;
    }
    EXPECT_EQ(tui::WindowCount(), 50);
    Cells full = Snapshot();
    // The stack holds 50 windows. One more is refused with 0 before anything is drawn.
    EXPECT_EQ(tui::OpenWindow(2, 2, 5, 5, 0x70, 1, 0), 0);
    EXPECT_EQ(tui::WindowCount(), 50);
    EXPECT_EQ(Differences(full, Snapshot()), std::vector<std::string>{});
    // Closes from the top down, since a window's saved cells include parts of the windows beneath
    // it.
    for (int i = 49; i >= 0; --i) {
        ASSERT_EQ(tui::CloseWindow(), -1);
        ASSERT_EQ(Differences(screens[size_t(i)], Snapshot()), std::vector<std::string>{}) << i;
    }
    EXPECT_EQ(tui::CloseWindow(), 0);
    EXPECT_EQ(tui::DiscardWindow(), 0);
    EXPECT_EQ(tui::TopWindow(), nullptr);
}

TEST_F(Windows, DiscardLeavesTheScreenAsItIs) {
    ASSERT_EQ(tui::OpenWindow(4, 4, 6, 20, 0x30, 2, 1), -1);
    // Discarding takes the window off the stack without putting back what it covered, so the
    // picture must equal the open window.
    Cells open = Snapshot();
    ASSERT_EQ(tui::DiscardWindow(), -1);
    EXPECT_EQ(tui::WindowCount(), 0);
    EXPECT_EQ(Differences(open, Snapshot()), std::vector<std::string>{});
}

TEST_F(Windows, WithoutTextMemoryAWindowOpensAndClosesWithoutRestoring) {
    // Failing to save the background does not stop the window from opening; it is drawn and
    // counted, but closing has nothing to put back.
    tui::SetTextMemorySize(100);  // less than the 2 + 2 * 6 * 20 bytes the window needs
    ASSERT_EQ(tui::OpenWindow(4, 4, 6, 20, 0x30, 2, 0), -1);
    EXPECT_EQ(script::CharAt(4, 4), 0xC9);
    Cells open = Snapshot();
    ASSERT_EQ(tui::CloseWindow(), -1);
    EXPECT_EQ(tui::WindowCount(), 0);
    EXPECT_EQ(Differences(open, Snapshot()), std::vector<std::string>{});
}

TEST_F(Windows, SavedCellsGiveTheirMemoryBack) {
    const size_t bytes = 2 + 2 * 6 * 20;
    // Room for exactly one window image of 242 bytes. If closing kept that memory, the second
    // round could not save its background and the comparison would fail.
    tui::SetTextMemorySize(bytes);
    for (int i = 0; i < 3; ++i) {
        Cells before = Snapshot();
        ASSERT_EQ(tui::OpenWindow(4, 4, 6, 20, 0x30, 2, 0), -1);
        ASSERT_EQ(tui::CloseWindow(), -1);
        EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{}) << "round " << i;
    }
    // One column more needs 2 + 2 * 6 * 21 = 254 bytes, just over the limit, and so gives no saved
    // cells.
    EXPECT_EQ(tui::SaveRect(1, 1, 6, 21), nullptr);
}

TEST_F(Windows, SaveAndRestoreRectangles) {
    Cells before = Snapshot();
    tui::SavedCellsPtr saved = tui::SaveRect(2, 3, 4, 5);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->height, 4);
    EXPECT_EQ(saved->width, 5);
    ASSERT_EQ(saved->cells.size(), 20u);
    // With a width of 5, index 6 is the second cell of the second row: screen row 3, column 4.
    EXPECT_EQ(saved->cells[6], At(before, 3, 4));  // row by row
    // Restoring takes its own position, so the block may go elsewhere. Its last cell, from row 5,
    // column 7, arrives at row 13, column 44.
    tui::RestoreRect(10, 40, saved.get());
    EXPECT_EQ(Cell(10, 40), At(before, 2, 3));
    EXPECT_EQ(Cell(13, 44), At(before, 5, 7));
    EXPECT_EQ(Cell(13, 45), At(before, 13, 45));
    tui::RestoreRect(1, 1, nullptr);
    EXPECT_EQ(Cell(1, 1), At(before, 1, 1));
}

TEST_F(Windows, FillsTakeTheFirstCellsAttributeForZero) {
    // WriteCell counts from 0, so this is row 5, column 10, the first cell of the fill below. Its
    // 0x5A is spread over the rectangle.
    pc::WriteCell(4, 9, pc::MakeCell('q', 0x5A));
    tui::FillRect(5, 10, 2, 3, 0xB0, 0);
    for (int r = 5; r <= 6; ++r)
        for (int c = 10; c <= 12; ++c) EXPECT_EQ(Cell(r, c), pc::MakeCell(0xB0, 0x5A));
    Cells before = Snapshot();
    tui::FillAttr(8, 10, 2, 3, 0x4F);
    tui::FillAttr(5, 10, 1, 1, 0);  // no change
    for (int c = 10; c <= 12; ++c) EXPECT_EQ(Cell(9, c), pc::MakeCell(pc::CellChar(At(before, 9, c)), 0x4F));
    // The six cells of the 2 by 3 block changed their attribute, and the call with attribute 0
    // added no further difference.
    EXPECT_EQ(Differences(before, Snapshot()).size(), 6u);
}

// ---- titles and colours ----

TEST_F(Windows, TitlePositions) {
    // Window at row 3, column 5, 8 high, 40 wide; title of length 10.
    struct Case {
        // Positions 1 to 3 sit left, centred and right on the top row, 4 to 6 likewise on the
        // bottom row. Centred means 5 + (40 - 10) / 2 = 20. Position 7 is centred on the first
        // inner row; 0 and the unknown 9 start at the corner.
        int16_t position;
        int row, col;
    };
    const Case cases[] = {{0, 3, 5},   {1, 3, 9},   {2, 3, 20}, {3, 3, 33}, {4, 10, 9},
                          {5, 10, 20}, {6, 10, 33}, {7, 4, 20}, {9, 3, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_EQ(tui::OpenWindow(3, 5, 8, 40, 0x1E, 2, 0), -1);
        tui::SetWindowTitle(c.position, "0123456789", 0x3F);
        EXPECT_EQ(Text(c.row, c.col, 10), "0123456789");
        EXPECT_EQ(script::AttrAt(c.row, c.col), 0x3F);
        EXPECT_EQ(script::AttrAt(c.row, c.col + 9), 0x3F);
        EXPECT_EQ(tui::TopWindow()->titlePos, c.position);
        tui::CloseWindow();
    }
}

TEST_F(Windows, TitleBarAndWindowColours) {
    ASSERT_EQ(tui::OpenWindow(3, 5, 8, 40, 0x1E, 2, 0), -1);
    tui::SetWindowTitle(2, "Fehler", 0);  // the window's own attribute
    EXPECT_EQ(script::AttrAt(3, 22), 0x1E);

    tui::SetWindowTitle(7, "Titel", 0x70);
    // Position 7 makes a title bar: the whole inner width is coloured, not just the cells under
    // the text.
    for (int c = 6; c <= 43; ++c) EXPECT_EQ(script::AttrAt(4, c), 0x70) << c;
    EXPECT_EQ(script::AttrAt(4, 5), 0x1E);  // the frame stays

    tui::SetWindowAttr(0x4F);
    EXPECT_EQ(script::AttrAt(4, 20), 0x70);  // the title bar keeps its colour
    // Recolouring covers the inner rows below the title bar and stops at the frame, which keeps
    // 0x1E.
    for (int r = 5; r <= 9; ++r) {
        EXPECT_EQ(script::AttrAt(r, 6), 0x4F);
        EXPECT_EQ(script::AttrAt(r, 43), 0x4F);
        EXPECT_EQ(script::AttrAt(r, 44), 0x1E);
    }
    EXPECT_EQ(script::AttrAt(10, 6), 0x1E);
    EXPECT_EQ(tui::TopWindow()->attr, 0x4F);
    tui::CloseWindow();

    // A new window in the same slot has no title bar.
    ASSERT_EQ(tui::OpenWindow(3, 5, 8, 40, 0x1E, 2, 0), -1);
    // Row 4 is recoloured this time. A title position left over from the closed window would spare
    // it as a title bar.
    tui::SetWindowAttr(0x2F);
    EXPECT_EQ(script::AttrAt(4, 6), 0x2F);
}

TEST_F(Windows, WithoutAWindowTitlesAndColoursDoNothing) {
    Cells before = Snapshot();
    tui::SetWindowTitle(2, "x", 0x70);
    tui::SetWindowAttr(0x70);
    tui::AddCloseBox();
    // Start values that DragWindow must leave alone when there is no window to drag.
    int16_t row = 7, col = 7;
    EXPECT_EQ(tui::DragWindow(row, col), 0);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(tui::MouseZoneCount(), 0);
    EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{});
}

// ---- close box ----

TEST_F(Windows, CloseBoxAndDragZone) {
    ASSERT_EQ(tui::OpenWindow(4, 10, 8, 30, 0x3F, 1, 0), -1);
    const int16_t before = tui::MouseZoneCount();
    tui::AddCloseBox();
    tui::AddCloseBox();  // once per window
    // The second call adds nothing: one zone for dragging and one for closing, in that order, so
    // the close zone has the number after dragZone.
    ASSERT_EQ(tui::MouseZoneCount(), before + 2);
    EXPECT_EQ(Text(4, 11, 3), "[\xFE]");
    EXPECT_EQ(script::AttrAt(4, 11), 0x3F);
    EXPECT_EQ(script::AttrAt(4, 12), 0x3A);  // light green on the frame's background

    const int16_t drag = tui::TopWindow()->dragZone;
    ASSERT_EQ(drag, before + 1);
    const tui::MouseZone* zone = tui::ZoneAt(drag);
    EXPECT_EQ(zone->row, 4);
    // The drag zone starts five columns into the window and is ten narrower than it, leaving both
    // ends of the title row free, on either of which the close box may sit.
    EXPECT_EQ(zone->col, 15);
    EXPECT_EQ(zone->height, 1);
    EXPECT_EQ(zone->width, 20);
    EXPECT_EQ(zone->key, 0);
    const tui::MouseZone* close = tui::ZoneAt(int16_t(drag + 1));
    EXPECT_EQ(close->row, 4);
    EXPECT_EQ(close->col, 10);
    EXPECT_EQ(close->width, 3);
    EXPECT_EQ(close->key, 0x011B);

    ASSERT_EQ(tui::CloseWindow(), -1);
    EXPECT_EQ(tui::MouseZoneCount(), before);
}

TEST_F(Windows, CloseBoxCanSitAtTheRight) {
    // A global switch read when the box is added. It is set back right afterwards, ahead of the
    // checks, so that later tests get the box at the left again.
    tui::CloseBoxRight = 1;
    ASSERT_EQ(tui::OpenWindow(4, 10, 8, 30, 0x3F, 1, 0), -1);
    tui::AddCloseBox();
    tui::CloseBoxRight = 0;
    EXPECT_EQ(Text(4, 36, 4), "[\xFE]\xBF");
    EXPECT_EQ(tui::ZoneAt(int16_t(tui::TopWindow()->dragZone + 1))->col, 36);
}

TEST_F(Windows, ClickingTheCloseBoxGivesEscAndClosingWaitsForTheRelease) {
    struct Case {
        int clickCol;
        bool released;
        uint16_t key;
        // How the run of CloseWindow ends. With the button still down on the close box it waits
        // for a release that the script does not supply, so the run ends waiting for input.
        script::RunEnd close;
    };
    const Case cases[] = {
        {11, true, 0x011B, script::RunEnd::Returned},
        {11, false, 0x011B, script::RunEnd::WaitedForInput},  // still held on the close box
        {20, false, 0x0000, script::RunEnd::Returned},        // held on the title bar: no wait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clickCol);
        SetUp();
        ASSERT_EQ(tui::OpenWindow(4, 10, 8, 30, 0x3F, 1, 0), -1);
        tui::AddCloseBox();
        script::MousePress(4, c.clickCol);
        uint16_t key = 0xFFFF;
        // GetKey turns the press into a key: the zone's 0x011B on the close box, 0 on the title
        // bar. CloseWindow relies on this press having been read.
        ASSERT_EQ(script::Run([&] { key = tui::GetKey(0); }).outcome, script::RunEnd::Returned);
        EXPECT_EQ(key, c.key);
        if (c.released) script::MouseRelease(4, c.clickCol);
        EXPECT_EQ(script::Run([] { tui::CloseWindow(); }).outcome, c.close);
        if (c.close == script::RunEnd::Returned) {
            EXPECT_EQ(tui::WindowCount(), 0);
        }
        tui::CreateWindowStack();  // a window left half closed by the wait
    }
}

// ---- dragging ----

struct Drag {
    int16_t row, col;
    uint16_t result;
};

// Presses on the title bar at (row, col), moves the pointer along the
// points and releases it at the last one.
Drag DragBy(int row, int col, const std::vector<std::pair<int, int>>& moves) {
    script::WaitTicks(8);  // a new click, not the repeat of the last one
    script::MousePress(row, col);
    // The last point is left to the release, so a single point means press and release with no
    // move between. The list must not be empty.
    for (size_t i = 0; i + 1 < moves.size(); ++i) script::MouseMove(moves[i].first, moves[i].second);
    script::MouseRelease(moves.back().first, moves.back().second);
    // Values a drag cannot produce, so a DragWindow that fails to fill them in is noticed.
    Drag drag{-1, -1, 0xFFFF};
    auto run = script::Run([&] {
        // Takes the press off the queue; DragWindow then goes on from that press. On the title bar
        // the key is 0.
        EXPECT_EQ(tui::GetKey(0), 0);
        drag.result = tui::DragWindow(drag.row, drag.col);
    });
    EXPECT_EQ(run.outcome, script::RunEnd::Returned);
    return drag;
}

TEST_F(Windows, DraggingStaysBetweenRowTwoAndTheStatusLine) {
    // Window without shadow, 10 high and 30 wide at row 5, column 10; grabbed at column 20.
    struct Case {
        std::vector<std::pair<int, int>> moves;
        int16_t row, col;
        // The distance moved, rows in the high byte and columns in the low byte, negative ones in
        // two's complement. From 5, 10 to 9, 1 is +4 and -9, which gives 0x04F7; stops at the
        // edges are already taken into account.
        uint16_t result;
    };
    const Case cases[] = {
        {{{12, 25}, {25, 25}}, 15, 15, 0x0A05},  // bottom stop: 25 - height
        {{{12, 25}, {25, 25}, {25, 25}}, 15, 15, 0x0A05},
        {{{1, 20}}, 2, 10, 0xFD00},  // top stop
        {{{9, 1}}, 9, 1, 0x04F7},    // left edge
        {{{9, 79}}, 9, 51, 0x0429},  // right stop: 81 - width
        {{{5, 20}}, 5, 10, 0},       // back where it started
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row * 100 + c.col);
        SetUp();
        Cells before = Snapshot();
        ASSERT_EQ(tui::OpenWindow(5, 10, 10, 30, 0x1E, 2, 0), -1);
        tui::SetWindowTitle(2, "Liste", 0);
        tui::AddCloseBox();
        // The zone number is noted before the drag, as the zones must move along under the same
        // numbers.
        const int16_t drag = tui::TopWindow()->dragZone;
        Cells open = Snapshot();

        Drag d = DragBy(5, 20, c.moves);
        EXPECT_EQ(d.row, c.row);
        EXPECT_EQ(d.col, c.col);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(tui::TopWindow()->row, c.row);
        EXPECT_EQ(tui::TopWindow()->col, c.col);

        // The window's cells moved along; everything else is the screen from before it opened.
        Cells now = Snapshot();
        for (int r = 1; r <= 25; ++r)
            for (int col = 1; col <= 80; ++col) {
                bool inside = r >= c.row && r < c.row + 10 && col >= c.col && col < c.col + 30;
                // Maps a cell of the moved window back to where it stood when opened at 5, 10;
                // outside the window the original background must have reappeared.
                uint16_t expected = inside ? At(open, r - c.row + 5, col - c.col + 10) : At(before, r, col);
                ASSERT_EQ(At(now, r, col), expected) << r << "," << col;
            }
        EXPECT_EQ(tui::ZoneAt(drag)->row, c.row);
        EXPECT_EQ(tui::ZoneAt(drag)->col, c.col + 5);
        EXPECT_EQ(tui::ZoneAt(int16_t(drag + 1))->col, c.col);

        ASSERT_EQ(tui::CloseWindow(), -1);
        // The saved cells have to follow the drag. Had they stayed those of the old place, closing
        // would paint the wrong background here.
        EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{});
    }
}

TEST_F(Windows, DraggingMovesTheWindowsZonesOnly) {
    const int16_t outside = tui::AddMouseZone(20, 60, 1, 5, 'a');
    // Lies within the area the window will cover but is older than the window, so it must not
    // move.
    const int16_t olderInside = tui::AddMouseZone(7, 12, 1, 5, 'b');  // not the window's
    ASSERT_EQ(tui::OpenWindow(5, 10, 10, 30, 0x1E, 2, 0), -1);
    tui::AddCloseBox();
    const int16_t button = tui::AddMouseZone(12, 30, 1, 8, 'c');
    // Added after the window but outside its rectangle: being newer is not enough to be moved.
    const int16_t later = tui::AddMouseZone(2, 70, 1, 5, 'd');  // outside the window

    Drag d = DragBy(5, 20, {{8, 23}});
    // From 5, 20 to 8, 23 is three rows and three columns, so the button goes from 12, 30 to 15,
    // 33.
    EXPECT_EQ(d.result, 0x0303);
    EXPECT_EQ(tui::ZoneAt(button)->row, 15);
    EXPECT_EQ(tui::ZoneAt(button)->col, 33);
    for (int16_t id : {outside, olderInside, later}) {
        SCOPED_TRACE(id);
        // ZoneOrigin packs the row into the high byte and the column into the low byte.
        EXPECT_EQ(tui::ZoneOrigin(id, 0), uint16_t(id == outside       ? 20 << 8 | 60
                                                   : id == olderInside ? 7 << 8 | 12
                                                                       : 2 << 8 | 70));
    }
    tui::RemoveMouseZones(2);
}

TEST_F(Windows, DraggingAShadowedWindowKeepsTheShadowOnScreen) {
    struct Case {
        int16_t shadow;
        std::pair<int, int> target;
        // The shadow narrows the range. Its row takes 24, so the window stops at 19; at the left,
        // style 1 needs two columns and stops at 3, style 3 at 2. At the right, style 2 stops at
        // 59 and style 4 at 60. The last case meets no stop.
        int16_t row, col;
    };
    // Window 5 high and 20 wide at row 6, column 30; grabbed at column 36.
    const Case cases[] = {
        {1, {30, 1}, 19, 3}, {2, {30, 80}, 19, 59}, {3, {30, 1}, 19, 2}, {4, {30, 80}, 19, 60}, {2, {12, 40}, 12, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shadow);
        SetUp();
        Cells before = Snapshot();
        ASSERT_EQ(tui::OpenWindow(6, 30, 5, 20, 0x2F, 1, c.shadow), -1);
        tui::AddCloseBox();
        Drag d = DragBy(6, 36, {c.target});
        EXPECT_EQ(d.row, c.row);
        EXPECT_EQ(d.col, c.col);

        // The same picture as a window opened there.
        Cells dragged = Snapshot();
        tui::DiscardWindow();
        // Discarding left the dragged picture on the screen, so the background is put back by hand
        // before the reference window is drawn.
        for (int i = 0; i < 2000; ++i) pc::WriteCell(i / 80, i % 80, before[size_t(i)]);
        ASSERT_EQ(tui::OpenWindow(c.row, c.col, 5, 20, 0x2F, 1, c.shadow), -1);
        tui::AddCloseBox();
        EXPECT_EQ(Differences(Snapshot(), dragged), std::vector<std::string>{});
        tui::CloseWindow();

        // And closing the dragged window gives the old screen back.
        for (int i = 0; i < 2000; ++i) pc::WriteCell(i / 80, i % 80, before[size_t(i)]);
        ASSERT_EQ(tui::OpenWindow(6, 30, 5, 20, 0x2F, 1, c.shadow), -1);
        tui::AddCloseBox();
        // Repeats the same drag from the same start, because the first dragged window was
        // discarded and can no longer be closed.
        DragBy(6, 36, {c.target});
        ASSERT_EQ(tui::CloseWindow(), -1);
        EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{});
    }
}

TEST_F(Windows, DragNeedsAPressOnTheTitleBar) {
    ASSERT_EQ(tui::OpenWindow(5, 10, 10, 30, 0x1E, 2, 0), -1);
    tui::AddCloseBox();
    Cells open = Snapshot();
    struct Case {
        bool mouse;
        int row, col;
    };
    // A key, a click released before the drag, a press on the close box.
    const Case cases[] = {{false, 0, 0}, {true, 0, 0}, {true, 5, 11}};
    for (const Case& c : cases) {
        // DragWindow must leave these as they are when it refuses; 99 lies outside the screen.
        int16_t row = 99, col = 99;
        uint16_t result = 0xFFFF;
        if (!c.mouse)
            script::Key(0x1C0D);
        else if (c.row == 0)
            script::Click(5, 20);
        else
            script::MousePress(c.row, c.col);
        auto run = script::Run([&] {
            tui::GetKey(0);
            if (c.mouse && c.row == 0) pc::Pause(0.01);  // let the release arrive
            result = tui::DragWindow(row, col);
        });
        EXPECT_EQ(run.outcome, script::RunEnd::Returned);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(row, 99);
        EXPECT_EQ(Differences(open, Snapshot()), std::vector<std::string>{});
        // Lets go of the button held by the last case, so that no press reaches into what follows.
        script::MouseRelease(5, 11);
        pc::Pause(0.01);
    }
}

TEST_F(Windows, DragWithoutMemoryForTheBandLeavesTheWindow) {
    ASSERT_EQ(tui::OpenWindow(5, 10, 10, 30, 0x1E, 2, 0), -1);
    tui::AddCloseBox();
    Cells before = Snapshot();
    const size_t image = 2 + 2 * 10 * 30;
    // 602 bytes each for three images, 1806 in all, so the background band needed for the first
    // move finds no room. The drag must then give up with 0 and leave window and screen as they
    // were.
    tui::SetTextMemorySize(3 * image);  // the saved cells, the window image and its outline
    script::MousePress(5, 20);
    script::MouseMove(9, 20);
    uint16_t result = 0xFFFF;
    int16_t row = 0, col = 0;
    script::Run([&] {
        tui::GetKey(0);
        result = tui::DragWindow(row, col);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Differences(before, Snapshot()), std::vector<std::string>{});
    EXPECT_EQ(tui::TopWindow()->row, 5);
    // Lifts the limit and lets the pending release arrive, so that the held button does not carry
    // over into the next test.
    tui::SetTextMemorySize(SIZE_MAX);
    script::MouseRelease(9, 20);
    pc::Pause(0.01);
}

}  // namespace

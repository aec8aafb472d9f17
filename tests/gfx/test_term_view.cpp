// The terminal presenter's picture: where it lands, which cells it writes
// and in which colours.

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "gfx/gfx.h"
#include "gfx/term_view.h"

namespace {

using termview::Shown;

class TermPicture : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::SetPresent(nullptr);
        gfx::Initialise();
        palette = gfx::CurrentPalette();
    }
    std::string Render(int columns, int rows, bool trueColor) {
        std::string out;
        termview::RenderPicture(gfx::Screen(), palette, columns, rows, trueColor, shown, out);
        return out;
    }
    gfx::Palette palette{};
    Shown shown;
};

// The cells a render positions the cursor on (1-based row, column).
std::set<std::pair<int, int>> CursorMoves(const std::string& out) {
    std::set<std::pair<int, int>> moves;
    std::regex move("\x1b\\[(\\d+);(\\d+)H");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), move); it != std::sregex_iterator(); ++it)
        moves.insert({std::stoi((*it)[1]), std::stoi((*it)[2])});
    return moves;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(TermView, PictureKeepsItsShapeAndIsCentred) {
    struct Case {
        int columns, rows;
        termview::Placement expected;
    };
    const Case cases[] = {
        {160, 60, {0, 0, 160, 60}}, {80, 24, {8, 0, 64, 24}}, {200, 50, {33, 0, 133, 50}},
        {100, 100, {0, 31, 100, 37}}, {1, 1, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        termview::Placement p = termview::PlacePicture(c.columns, c.rows);
        EXPECT_EQ(p.left, c.expected.left) << c.columns << "x" << c.rows;
        EXPECT_EQ(p.top, c.expected.top) << c.columns << "x" << c.rows;
        EXPECT_EQ(p.width, c.expected.width) << c.columns << "x" << c.rows;
        EXPECT_EQ(p.height, c.expected.height) << c.columns << "x" << c.rows;
    }
}

TEST_F(TermPicture, OnlyChangedCellsAreWritten) {
    gfx::ClearScreen(1);
    std::string first = Render(160, 60, true);
    EXPECT_EQ(Count(first, " "), 160 * 60);  // one colour everywhere: blanks on the background
    EXPECT_EQ(Render(160, 60, true), "");

    gfx::PutPixel(321, 243, 15);  // 4 x 8 pixels per cell: column 81, row 31, the upper half
    std::string one = Render(160, 60, true);
    EXPECT_EQ(CursorMoves(one), (std::set<std::pair<int, int>>{{31, 81}}));
    EXPECT_EQ(Count(one, "\xE2\x96\x80"), 1);

    Render(100, 40, true);  // another size: everything again
    EXPECT_EQ(Render(100, 40, true), "");
    shown.valid = false;  // the terminal was resized or resumed
    EXPECT_GE(Count(Render(100, 40, true), " "), 100 * 40 - 1);
}

TEST_F(TermPicture, ThinStrokesSurviveTheScalingDown) {
    gfx::ClearScreen(0);
    gfx::Line(0, 200, 639, 200, 15);
    Render(80, 24, true);
    // Row 200 of 480 falls into sample 20 of 48: the upper half of cell row 11.
    size_t cell = size_t(10) * 80 + 40;
    uint32_t upper = shown.upper[cell];
    EXPECT_GT(upper & 0xFF, 0x30u) << std::hex << upper;
    EXPECT_EQ(shown.lower[cell], 0u);
}

TEST_F(TermPicture, SixteenColourTerminalsGetTheStandardColours) {
    struct Case {
        int16_t colour;
        const char* background;
    };
    const Case cases[] = {{1, "\x1b[44m"}, {4, "\x1b[41m"}, {6, "\x1b[43m"}, {7, "\x1b[47m"},
                          {8, "\x1b[100m"}, {12, "\x1b[101m"}, {14, "\x1b[103m"}, {15, "\x1b[107m"}};
    for (const Case& c : cases) {
        gfx::ClearScreen(c.colour);
        shown.valid = false;
        std::string out = Render(40, 15, false);
        EXPECT_NE(out.find(c.background), std::string::npos) << c.colour;
        EXPECT_EQ(out.find("38;2"), std::string::npos);
    }
    // Upper and lower halves differ: the upper in the foreground.
    gfx::ClearScreen(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) gfx::PutPixel(x, y, 13);
    shown.valid = false;
    std::string out = Render(40, 15, false);
    EXPECT_NE(out.find("\x1b[40m\x1b[95m\xE2\x96\x80"), std::string::npos);
}

}  // namespace

// The graphics kit's operations against naive references: a pixel at a
// time, straight from what each operation is meant to do.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "font_block.h"
#include "gfx/gfx.h"

namespace {

using gfx::kHeight;
using gfx::kWidth;
using gfx::Pixels;

// Checks drawing, scrolling, panels, text, palette and windows of the graphics kit through its one
// shared screen. A typical test fills the screen with a pattern, copies it, runs one operation and
// compares the result with a picture computed by simple loops. The kit calls back for each frame
// it shows, and the callback counts into this variable. Tests therefore set it to zero after their
// preparations and just before the operation whose frames they count.
int presents = 0;
void CountPresent() { ++presents; }

// Pictures are stored row by row, so (3, 2) is element 2 * kWidth + 3; nothing checks the range,
// and callers clip first.
uint8_t& At(Pixels& p, int x, int y) { return p[size_t(y) * kWidth + size_t(x)]; }

// Every pixel different from its neighbours, so any wrong move shows.
void FillPattern() {
    // The value mixes x and y and stays within 0 to 15: (10, 3) gives 70 + 39 + 9 = 118, modulo 16
    // is 6. Filling shows no frame, so tests may do it without resetting the counter.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) gfx::PutPixel(x, y, int16_t((x * 7 + y * 13 + (x ^ y)) % 16));
}

// Where two pictures differ first, for the failure message.
std::string FirstDifference(const Pixels& actual, const Pixels& expected) {
    // Rows are searched from the top and each from the left, so the message names the topmost
    // difference and, within its row, the leftmost.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (actual[size_t(y) * kWidth + x] != expected[size_t(y) * kWidth + x])
                return "first difference at (" + std::to_string(x) + "," + std::to_string(y) +
                       "): " + std::to_string(actual[size_t(y) * kWidth + x]) + " instead of " +
                       std::to_string(expected[size_t(y) * kWidth + x]);
    return "";
}

// The kit keeps its screen, windows and callback between calls, so each test starts by
// initialising it again.
class Kit : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::SetPresent(CountPresent);
        gfx::Initialise();
        // Reset last, so that a frame shown during initialisation would not be counted.
        presents = 0;
    }
    // The callback would otherwise stay registered after the test that needs it.
    void TearDown() override { gfx::SetPresent(nullptr); }
};

// ---- lines ----

TEST_F(Kit, LinesIncludeBothEndsAndStayOnTheIdealLine) {
    struct Case {
        int x1, y1, x2, y2;
    };
    // Horizontal, vertical, single-point, shallow and steep lines, one of them drawn from both
    // ends, and two that leave the screen.
    const Case cases[] = {
        {0, 160, 639, 160}, {0, 160, 0, 340}, {639, 340, 0, 340},   {10, 10, 10, 10},
        {5, 5, 105, 55},    {105, 55, 5, 5},  {300, 10, 310, 400},  {20, 400, 60, 360},
        {0, 0, 639, 479},   {-30, 5, 40, 12}, {600, 470, 700, 500},
    };
    for (const Case& c : cases) {
        // Colour 0 everywhere means that each pixel of colour 15 found later was drawn by the
        // line.
        gfx::ClearScreen(0);
        gfx::Line(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2), 15);
        const Pixels& p = gfx::Screen();
        std::string where = std::to_string(c.x1) + "," + std::to_string(c.y1) + " - " + std::to_string(c.x2) + "," +
                            std::to_string(c.y2);
        auto onScreen = [](int x, int y) { return x >= 0 && y >= 0 && x < kWidth && y < kHeight; };
        // The left side of the || is true for an end off the screen, so such a pixel is never
        // read.
        EXPECT_TRUE(!onScreen(c.x1, c.y1) || gfx::PixelAt(c.x1, c.y1) == 15) << where;
        EXPECT_TRUE(!onScreen(c.x2, c.y2) || gfx::PixelAt(c.x2, c.y2) == 15) << where;

        // Along the longer axis exactly one pixel per step, at most half a
        // pixel off the ideal line; nothing anywhere else.
        bool steep = std::abs(c.y2 - c.y1) > std::abs(c.x2 - c.x1);
        int from = steep ? std::min(c.y1, c.y2) : std::min(c.x1, c.x2);
        int to = steep ? std::max(c.y1, c.y2) : std::max(c.x1, c.x2);
        int expectedCount = 0;
        for (int major = from; major <= to; ++major) {
            // For (5,5) to (105,55) at x 25, t is 20 / 100 = 0.2 and the ideal y is 5 + 0.2 * 50 =
            // 15. The single-point case has to skip the division, which would be 0 / 0.
            double t = to == from ? 0 : double(major - (steep ? c.y1 : c.x1)) / ((steep ? c.y2 - c.y1 : c.x2 - c.x1));
            double minor = (steep ? c.x1 : c.y1) + t * (steep ? c.x2 - c.x1 : c.y2 - c.y1);
            int lit = 0;
            // Looks at five pixels across the line, enough to catch a doubled pixel or one drawn
            // slightly off.
            for (int m = int(std::floor(minor)) - 2; m <= int(std::floor(minor)) + 2; ++m) {
                int x = steep ? m : major, y = steep ? major : m;
                if (!onScreen(x, y) || gfx::PixelAt(x, y) != 15) continue;
                ++lit;
                // Where the ideal line passes exactly between two pixels, such as y 5.5 at x 6 in
                // the fifth case, either neighbour is accepted; the small extra absorbs rounding
                // in the doubles.
                EXPECT_LE(std::abs(m - minor), 0.5 + 1e-9) << where << " at " << major;
            }
            int x = steep ? int(std::lround(minor)) : major, y = steep ? major : int(std::lround(minor));
            // A step counts only if its rounded pixel is on the screen, so the clipped lines
            // expect fewer pixels than their length.
            if (onScreen(x, y)) {
                ++expectedCount;
                EXPECT_EQ(lit, 1) << where << " at " << major;
            }
        }
        int total = 0;
        for (uint8_t v : p) total += v == 15;
        // The loop above sees just a narrow strip along the line; the total over the whole screen
        // catches stray pixels elsewhere.
        EXPECT_EQ(total, expectedCount) << where;
    }
}

// ---- window scrolling ----

struct ScrollCase {
    int x1, y1, x2, y2;
    // The window moves count times by step rows, so 5 times 3 is a shift of 15 rows.
    int step, count;
    bool up;
};

// Naive reference: each pixel of the window (clipped to the screen) takes
// the pixel step * count rows below (above) it, or the window's colour.
Pixels ScrolledWindow(const Pixels& before, const ScrollCase& c, uint8_t colour) {
    // Starting from a copy leaves everything outside the window as it was. Reading from before,
    // not after, keeps rows already moved from being moved twice.
    Pixels after = before;
    // Clipping comes before the shift, so rows entering from beyond the screen edge take the fill
    // colour: a window from -20 to 30 scrolls just rows 0 to 30.
    int x1 = std::max(c.x1, 0), x2 = std::min(c.x2, kWidth - 1), y1 = std::max(c.y1, 0),
        y2 = std::min(c.y2, kHeight - 1);
    int shift = c.step * c.count;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            int from = c.up ? y + shift : y - shift;
            // With rows 100 to 150 going up by 15, row 135 takes row 150, while row 136 would need
            // row 151 and gets the colour. A shift larger than the window, such as 8 * 3 over 11
            // rows, fills it completely.
            At(after, x, y) = from >= y1 && from <= y2 ? before[size_t(from) * kWidth + x] : colour;
        }
    return after;
}

TEST_F(Kit, WindowScrollsMoveOnlyTheWindow) {
    // Besides ordinary windows, the cases cover screen corners, windows partly off the screen,
    // shifts beyond the window's height and a step of 0, which moves nothing but still has to show
    // its four frames.
    const ScrollCase cases[] = {
        {100, 100, 200, 150, 1, 1, true},  {100, 100, 200, 150, 1, 1, false}, {100, 100, 200, 150, 3, 5, true},
        {0, 0, 50, 40, 1, 7, true},        {0, 0, 50, 40, 2, 7, false},       {600, 440, 639, 479, 1, 9, true},
        {600, 440, 639, 479, 1, 9, false}, {0, 0, 639, 479, 1, 3, true},      {0, 350, 639, 479, 1, 54, true},
        {-20, -20, 30, 30, 4, 2, false},   {620, 10, 700, 20, 1, 2, true},    {10, 10, 60, 20, 8, 3, true},
        {10, 10, 60, 20, 20, 1, false},    {10, 10, 60, 20, 0, 4, true},
    };
    for (const ScrollCase& c : cases) {
        FillPattern();
        Pixels before = gfx::Screen();
        // Colour 9 fills the rows that become free, so the reference below must be given the same
        // number.
        gfx::DefineWindow(int16_t(c.x1), int16_t(c.y1), int16_t(c.x2), int16_t(c.y2), 9, 2);
        gfx::SetScrollStep(int16_t(c.step));
        presents = 0;
        if (c.up)
            gfx::ScrollWindowUp(int16_t(c.count));
        else
            gfx::ScrollWindowDown(int16_t(c.count));
        std::string where = "window " + std::to_string(c.x1) + "," + std::to_string(c.y1) + " - " +
                            std::to_string(c.x2) + "," + std::to_string(c.y2) + (c.up ? " up " : " down ") +
                            std::to_string(c.count) + " x " + std::to_string(c.step);
        EXPECT_EQ(FirstDifference(gfx::Screen(), ScrolledWindow(before, c, 9)), "") << where;
        EXPECT_EQ(presents, c.count) << where;  // every step is shown
    }
}

TEST_F(Kit, BounceUpAndDownRestoresWhatStaysInsideTheWindow) {
    FillPattern();
    gfx::DefineWindow(0, 350, 639, 479, 0, 3);
    // Scrolling up by 54 pushes rows 350 to 403 out of the window, and scrolling back fills them
    // with the window's colour 0. Blanking 70 rows in that colour first makes the round trip
    // lossless.
    for (int y = 350; y < 420; ++y)
        for (int x = 0; x < kWidth; ++x) gfx::PutPixel(x, y, 0);  // the panels' row has room above it
    Pixels before = gfx::Screen();
    gfx::SetScrollStep(1);
    gfx::ScrollWindowUp(54);
    gfx::ScrollWindowDown(54);
    EXPECT_EQ(FirstDifference(gfx::Screen(), before), "");
}

// ---- screen band ----

TEST_F(Kit, ScreenBandScrollsFullRows) {
    struct Case {
        int direction, first, last, count;
    };
    // The cases include a scroll by the full height, one longer than its band (30 steps over 10
    // rows) and one with first and last swapped.
    const Case cases[] = {
        {0, 0, 479, 1},    {0, 0, 479, 480}, {0, 100, 200, 7}, {1, 100, 200, 7},
        {0, 470, 479, 30}, {1, 0, 9, 3},     {0, 200, 100, 2},
    };
    for (const Case& c : cases) {
        FillPattern();
        Pixels before = gfx::Screen();
        presents = 0;
        gfx::ScrollScreenBand(int16_t(c.direction), int16_t(c.first), int16_t(c.last), 5, int16_t(c.count));
        // A band is checked as a window of full width that moves one row per step. Direction 0
        // means up, and min and max turn 200..100 into the 100..200 that the kit is expected to
        // scroll.
        ScrollCase window{0,       std::min(c.first, c.last), kWidth - 1, std::max(c.first, c.last), 1,
                          c.count, c.direction == 0};
        std::string where = "band " + std::to_string(c.first) + ".." + std::to_string(c.last) + " direction " +
                            std::to_string(c.direction) + " x " + std::to_string(c.count);
        EXPECT_EQ(FirstDifference(gfx::Screen(), ScrolledWindow(before, window, 5)), "") << where;
        EXPECT_EQ(presents, c.count) << where;
    }
}

// Several steps per frame: the same picture at the end, a frame per group
// of steps and one after the last; the frames before the last may be skipped.
std::vector<bool> passing;
// Takes the place of CountPresent where frames are grouped. The flag describes the frame being
// shown, so it is read inside the callback, giving one entry per frame.
void NotePassing() {
    ++presents;
    passing.push_back(gfx::FrameInPassing());
}

TEST_F(Kit, StepsPerFrameGroupTheScrollSteps) {
    struct Case {
        int stepsPerFrame, count;
        bool band;
        int frames;
    };
    // The frame count is count / stepsPerFrame rounded up: 13 steps by 8 need 2 frames, and 5
    // steps need 1. A setting of 0 acts like 1, so 3 steps give 3 frames.
    const Case cases[] = {
        {8, 480, true, 60}, {8, 200, false, 25}, {8, 13, false, 2},
        {8, 5, true, 1},    {1, 54, false, 54},  {0, 3, false, 3},
    };
    gfx::SetPresent(NotePassing);
    for (const Case& c : cases) {
        FillPattern();
        Pixels before = gfx::Screen();
        gfx::DefineWindow(0, 350, 639, 479, 0, 3);
        gfx::SetScrollStep(1);
        gfx::SetStepsPerFrame(int16_t(c.stepsPerFrame));
        // Counter and flags are cleared together after the setup, so both describe the scroll
        // alone.
        presents = 0;
        passing.clear();
        ScrollCase expected = c.band ? ScrollCase{0, 0, kWidth - 1, kHeight - 1, 1, c.count, true}
                                     : ScrollCase{0, 350, 639, 479, 1, c.count, true};
        if (c.band)
            gfx::ScrollScreenBand(0, 0, 479, 0, int16_t(c.count));
        else
            gfx::ScrollWindowUp(int16_t(c.count));
        std::string where = std::to_string(c.count) + " steps, " + std::to_string(c.stepsPerFrame) + " per frame";
        EXPECT_EQ(FirstDifference(gfx::Screen(), ScrolledWindow(before, expected, 0)), "") << where;
        EXPECT_EQ(presents, c.frames) << where;
        // Must stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(passing.empty()) << where;
        EXPECT_FALSE(passing.back()) << where;  // the last frame is always shown
        // Writing i + 1 < size() avoids subtracting from an unsigned size; with a single frame the
        // loop does not run.
        for (size_t i = 0; i + 1 < passing.size(); ++i) EXPECT_TRUE(passing[i]) << where << ", frame " << i;
    }
    presents = 0;
    passing.clear();
    gfx::PanelText(1, 30, 2, "");
    // A panel drawn outside a scroll is one final frame, not one in passing.
    EXPECT_EQ(passing, std::vector<bool>{false});
    // Initialise keeps the registered callback, which is why the frames of the next scroll are
    // still counted.
    gfx::Initialise();  // back to one step per frame
    presents = 0;
    gfx::ScrollWindowDown(3);
    EXPECT_EQ(presents, 3);
}

// ---- panels ----

TEST_F(Kit, RaisedPanelEdges) {
    FillPattern();
    Pixels before = gfx::Screen();
    const int x1 = 10, y1 = 20, x2 = 60, y2 = 45;
    gfx::DefineWindow(x2, y2, x1, y1, 4, 0);  // corners in any order
    gfx::PanelText(1, 30, 2, "");             // no such font: the panel alone
    struct Expect {
        int x, y;
        int16_t colour;
        const char* what;
    };
    // From the outside in, the panel has one pixel of outline, two of white (15) at the top and
    // left or dark grey (8) at the bottom and right, then the face. Where light and dark edges
    // meet, at the top right and bottom left, the dark one wins.
    const Expect expected[] = {
        {x1, y1, 0, "outline top left"},           {x2, y2, 0, "outline bottom right"},
        {x1 + 25, y1, 0, "outline top"},           {x1, y1 + 12, 0, "outline left"},
        {x2, y1 + 12, 0, "outline right"},         {x1 + 25, y2, 0, "outline bottom"},
        {x1 + 1, y1 + 1, 15, "top left, outer"},   {x1 + 2, y1 + 2, 15, "top left, inner"},
        {x1 + 25, y1 + 1, 15, "top edge"},         {x1 + 25, y1 + 2, 15, "top edge, inner"},
        {x1 + 1, y1 + 12, 15, "left edge"},        {x1 + 2, y1 + 12, 15, "left edge, inner"},
        {x1 + 25, y2 - 1, 8, "bottom edge"},       {x1 + 25, y2 - 2, 8, "bottom edge, inner"},
        {x2 - 1, y1 + 12, 8, "right edge"},        {x2 - 2, y1 + 12, 8, "right edge, inner"},
        {x2 - 1, y2 - 1, 8, "bottom right"},       {x2 - 1, y1 + 1, 8, "top right corner"},
        {x1 + 1, y2 - 1, 8, "bottom left corner"}, {x1 + 3, y1 + 3, 7, "face"},
        {x1 + 25, y1 + 12, 7, "face middle"},      {x2 - 3, y2 - 3, 7, "face bottom right"},
    };
    for (const Expect& e : expected) EXPECT_EQ(gfx::PixelAt(e.x, e.y), e.colour) << e.what;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x < x1 || x > x2 || y < y1 || y > y2) {
                // ASSERT ends the test at the first damaged pixel instead of reporting thousands.
                ASSERT_EQ(gfx::Screen()[size_t(y) * kWidth + x], before[size_t(y) * kWidth + x]) << x << "," << y;
            }
    // Neither the pattern nor DefineWindow shows a frame, so the single one belongs to PanelText.
    EXPECT_EQ(presents, 1);
}

// ---- text ----

// Glyphs with known shapes: A a vertical bar at x 1, B a horizontal bar.
std::vector<uint8_t> BarFont() {
    using namespace gfx::stroke;
    // The recipe's default ratio of 32 / 32 keeps font units equal to pixels, so the expected
    // positions can be read straight from the moves.
    testing_support::FontRecipe recipe;
    recipe.glyphs['A'] = {5, {{kMoveTo, 1, 0}, {kDrawTo, 1, 10}}};
    recipe.glyphs['B'] = {9, {{kMoveTo, 0, 5}, {kDrawTo, 6, 5}}};
    recipe.blank = 16;
    return testing_support::BuildFont(recipe);
}

TEST_F(Kit, TextPlacesCharacterAfterCharacterWithTheExtraSpacing) {
    std::vector<uint8_t> font = BarFont();
    // RegisterFont stores the block under the number selected beforehand, so this call has to come
    // first.
    gfx::SelectFontNumber(30);
    ASSERT_TRUE(gfx::RegisterFont(font.data(), font.size()));
    struct Case {
        std::string text;
        int spacing;
        int width;
    };
    // The width includes the spacing after the last character: "AB" with 4 is 5 + 4 + 9 + 4 = 22.
    // The blank counts 16 from the header, and x adds 0 plus its spacing, so "AxA" with 2 is 7 + 2
    // + 7 = 16.
    const Case cases[] = {
        {"A", 0, 5},   {"AB", 0, 14},  {"AB", 4, 22},
        {" A", 2, 25}, {"BAB", 3, 32}, {"AxA", 2, 16},  // x has no glyph, but the spacing follows it too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gfx::TextWidth(30, int16_t(c.spacing), c.text), c.width) << c.text << " / " << c.spacing;
        // Reference: each character drawn alone at the pen position.
        gfx::ClearScreen(0);
        int x = 100;
        for (char ch : c.text) {
            // Text takes y before x. Spacing is 0 here because the loop itself adds it to the pen
            // position.
            gfx::Text(50, int16_t(x), 14, 30, 0, std::string(1, ch));
            x += gfx::TextWidth(30, 0, std::string(1, ch)) + c.spacing;
        }
        Pixels expected = gfx::Screen();
        gfx::ClearScreen(0);
        // ClearScreen shows a frame of its own, so the counter is reset after it.
        presents = 0;
        gfx::Text(50, 100, 14, 30, int16_t(c.spacing), c.text);
        EXPECT_EQ(FirstDifference(gfx::Screen(), expected), "") << c.text << " / " << c.spacing;
        EXPECT_EQ(presents, 1);
    }
    // y is where the glyphs' top row (font y 0) lands.
    gfx::ClearScreen(0);
    gfx::Text(50, 100, 14, 30, 0, "A");
    // A's bar runs from font y 0 to 10, so rows 50 to 60 are lit and the rows just above and below
    // stay empty.
    EXPECT_EQ(gfx::PixelAt(101, 49), 0);
    EXPECT_EQ(gfx::PixelAt(101, 50), 14);
    EXPECT_EQ(gfx::PixelAt(101, 60), 14);
    EXPECT_EQ(gfx::PixelAt(101, 61), 0);
}

TEST_F(Kit, SpacingIsScaledOnlyWhenTheFontSaysSo) {
    using namespace gfx::stroke;
    for (uint16_t flags : {uint16_t(0), kScaleSpacing}) {
        testing_support::FontRecipe recipe;
        recipe.glyphs['A'] = {5, {{kMoveTo, 1, 0}, {kDrawTo, 1, 10}}};
        recipe.scaleMul = 2;
        recipe.scaleDiv = 1;
        recipe.flags = flags;
        std::vector<uint8_t> font = testing_support::BuildFont(recipe);
        gfx::SelectFontNumber(7);
        ASSERT_TRUE(gfx::RegisterFont(font.data(), font.size()));
        // The ratio 2 / 1 doubles the advance of 5 to 10 in both runs. With the flag the spacing
        // of 3 doubles too, giving 2 * 16 = 32, and without it 2 * 13 = 26.
        EXPECT_EQ(gfx::TextWidth(7, 3, "AA"), flags ? 2 * (10 + 6) : 2 * (10 + 3));
    }
}

TEST_F(Kit, PanelTextIsCentredInTheWindowColour) {
    std::vector<uint8_t> font = BarFont();
    gfx::SelectFontNumber(30);
    ASSERT_TRUE(gfx::RegisterFont(font.data(), font.size()));
    gfx::ClearScreen(0);
    gfx::DefineWindow(100, 100, 200, 150, 4, 1);
    gfx::PanelText(1, 30, 2, "ABA");  // ink at 1, 7..13 and 19 of the run
    // The limits start inside out, so if no pixel has the text colour they stay impossible and the
    // checks below fail.
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    // Leaves out the three pixels of outline and edges on each side of the panel.
    for (int y = 103; y <= 147; ++y)
        for (int x = 103; x <= 197; ++x)
            if (gfx::PixelAt(x, y) == 4) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // 5 + 2 + 9 + 2 + 5 = 23 pixels wide without the spacing after the last one;
    // cap top 0 to baseline 10 is centred in the window's 51 rows.
    int textX = 100 + (101 - 23) / 2;
    // textX is 100 + 39 = 139, so the ink spans columns 140 to 158; the top row is 100 + 41 / 2 =
    // 120 in whole numbers, and the bottom row is 130.
    EXPECT_EQ(left, textX + 1);
    EXPECT_EQ(right, textX + 5 + 2 + 9 + 2 + 1);
    EXPECT_EQ(top, 100 + (51 - 10) / 2);
    EXPECT_EQ(bottom, top + 10);
}

// ---- clear, palette, presents ----

TEST_F(Kit, ClearScreenSetsEveryPixel) {
    // Starting from the pattern makes pixels that the clear misses show up.
    FillPattern();
    gfx::ClearScreen(int16_t(0x1D));  // the colour number is taken modulo 16
    for (uint8_t v : gfx::Screen()) ASSERT_EQ(v, 13);
    EXPECT_EQ(presents, 1);
}

TEST_F(Kit, ApplyingTheRememberedPaletteKeepsEveryColour) {
    struct Case {
        uint8_t colour;
        gfx::Rgb rgb;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},    {1, {0, 0, 170}},   {4, {170, 0, 0}},     {6, {170, 85, 0}},    {7, {170, 170, 170}},
        {8, {85, 85, 85}}, {9, {85, 85, 255}}, {13, {255, 85, 255}}, {14, {255, 255, 85}}, {15, {255, 255, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(gfx::DisplayColor(c.colour), c.rgb) << int(c.colour);
    // At first a colour number reaches its colour through a register with a different value, such
    // as 0x14 for colour 6.
    EXPECT_EQ(gfx::PaletteRegister(6), 0x14);
    EXPECT_EQ(gfx::PaletteRegister(15), 0x3F);
    // Remembering must come before applying. Afterwards each register holds its own number, yet
    // the listed colours look the same, so the colours themselves must have moved to match.
    gfx::RememberPalette();
    gfx::ApplyPalette();
    for (const Case& c : cases) EXPECT_EQ(gfx::DisplayColor(c.colour), c.rgb) << int(c.colour);
    for (int i = 0; i < gfx::kColors; ++i) EXPECT_EQ(gfx::PaletteRegister(uint8_t(i)), i);
}

TEST_F(Kit, DefiningAWindowDrawsNothingAndMakesItCurrent) {
    FillPattern();
    Pixels before = gfx::Screen();
    gfx::DefineWindow(5, 6, 7, 8, 3, 2);
    // The second definition becomes the current window, and its corners are sorted: 30,20 and
    // 10,40 become 10,20 to 30,40.
    gfx::DefineWindow(30, 20, 10, 40, 12, 9);
    EXPECT_EQ(gfx::Screen(), before);
    EXPECT_EQ(presents, 0);
    gfx::Window w = gfx::CurrentWindow();
    EXPECT_EQ(w.x1, 10);
    EXPECT_EQ(w.y1, 20);
    EXPECT_EQ(w.x2, 30);
    EXPECT_EQ(w.y2, 40);
    EXPECT_EQ(w.colour, 12);
    gfx::DefineWindow(0, 0, 1, 1, 1, gfx::kWindows);  // no such number: nothing changes
    EXPECT_EQ(gfx::CurrentWindow().x1, 10);
}

}  // namespace

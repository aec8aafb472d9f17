// The intro font block: its header, which characters it has, and that
// every glyph stays inside its cell.

#include <gtest/gtest.h>

#include <string>

#include "gfx/gfx.h"
#include "gfx/stroke_font.h"
#include "intro/font/intro_font.h"
#include "intro/intro.h"

namespace {

using namespace gfx::stroke;

// Uses EXPECT because ASSERT works only in functions returning void; after a failed read the
// caller still gets the font and carries on.
Font IntroFont() {
    Font font;
    EXPECT_TRUE(ReadFont(intro::kIntroFont, intro::kIntroFontSize, font));
    return font;
}

// The range 0x21 to 0x7E holds 94 codes and the extras add 8. The space is left out because it has
// no glyph, only a width.
bool Listed(int code) {
    if (code >= 0x21 && code <= 0x7E) return true;
    for (int extra : {0x81, 0x84, 0x8E, 0x94, 0x99, 0x9A, 0xE1, 0xDB})  // ü ä Ä ö Ö Ü ß █
        if (code == extra) return true;
    return false;
}

TEST(IntroFont, HeaderDescribesASize24StrokeFont) {
    Font font = IntroFont();
    EXPECT_EQ(font.nominalSize, 24);
    EXPECT_EQ(font.scaleMul, 32);
    EXPECT_EQ(font.scaleDiv, 32);
    EXPECT_EQ(font.blank, 16);
    EXPECT_EQ(font.flags & kScaleSpacing, 0);  // extra spacing is not scaled
    // With no glyph to supply a width, the space advances by the font's blank width.
    EXPECT_EQ(Advance(font, ' '), 16);
}

// Comparing both ways catches a missing glyph as well as an unexpected one. The total of 94 + 8 =
// 102 also guards the list itself against a slip.
TEST(IntroFont, HasExactlyTheListedGlyphs) {
    Font font = IntroFont();
    int count = 0;
    for (int code = 0; code < kCodes; ++code) {
        bool has = !GlyphBytes(font, uint8_t(code)).empty();
        EXPECT_EQ(has, Listed(code)) << "code " << code;
        count += has;
    }
    EXPECT_EQ(count, 102);
}

// Move 0 of a glyph carries its advance and the pen moves start at index 1. The x limit is
// exclusive and the y limits are inclusive: with an advance of 16, x may run from 0 to 15, while y
// may equal font.bottom.
TEST(IntroFont, EveryGlyphStaysInsideItsCell) {
    Font font = IntroFont();
    for (int code = 0; code < kCodes; ++code) {
        std::span<const uint8_t> glyph = GlyphBytes(font, uint8_t(code));
        if (glyph.empty()) continue;
        ASSERT_EQ(MoveAt(glyph, 0).op, kAdvance) << code;
        int advance = Advance(font, uint8_t(code));
        EXPECT_GE(advance, 6) << code;
        bool draws = false;
        for (size_t i = 1; i < MoveCount(glyph); ++i) {
            PenMove m = MoveAt(glyph, i);
            EXPECT_TRUE(m.op == kMoveTo || m.op == kDrawTo) << code;
            EXPECT_GE(m.x, 0) << code;
            EXPECT_LT(m.x, advance) << code;
            EXPECT_GE(m.y, font.top) << code;
            EXPECT_LE(m.y, font.bottom) << code;
            // A glyph made only of lifted moves would pass the range checks yet leave nothing on
            // the screen.
            draws |= m.op == kDrawTo;
        }
        EXPECT_TRUE(draws) << code;
        EXPECT_EQ(MoveAt(glyph, 1).op, kMoveTo) << code;  // the pen starts lifted
    }
}

// The picture a single character leaves at (100, 100).
gfx::Pixels Drawn(uint8_t code) {
    // Each call sets the graphics up anew, since the tests compare pictures of single characters.
    // The screen is returned by value, so a later call does not change an earlier picture.
    gfx::Initialise();
    gfx::SelectFontNumber(intro::kFontNumber);
    gfx::RegisterFont(intro::kIntroFont, intro::kIntroFontSize);
    gfx::Text(100, 100, 15, intro::kFontNumber, 0, std::string(1, char(code)));
    return gfx::Screen();
}

TEST(IntroFont, BlockFillsItsWholeCell) {
    Font font = IntroFont();
    gfx::Pixels p = Drawn(0xDB);
    int width = Advance(font, 0xDB);
    EXPECT_EQ(width, 16);
    // The count adds what the pixel comparison cannot see: if part of the cell lay off the screen,
    // every visible pixel could match and the total would still be too small.
    int lit = 0;
    for (int y = 0; y < gfx::kHeight; ++y)
        for (int x = 0; x < gfx::kWidth; ++x) {
            bool inside = x >= 100 && x < 100 + width && y >= 100 + font.top && y <= 100 + font.bottom;
            EXPECT_EQ(p[size_t(y) * gfx::kWidth + x] == 15, inside) << x << "," << y;
            lit += p[size_t(y) * gfx::kWidth + x] == 15;
        }
    EXPECT_EQ(lit, width * (font.bottom - font.top + 1));
}

TEST(IntroFont, UmlautsAreTheirLettersWithTwoMarksAbove) {
    struct Case {
        uint8_t umlaut;
        char base;
    };
    const Case cases[] = {{0x81, 'u'}, {0x84, 'a'}, {0x8E, 'A'}, {0x94, 'o'}, {0x99, 'O'}, {0x9A, 'U'}};
    Font font = IntroFont();
    for (const Case& c : cases) {
        EXPECT_EQ(Advance(font, c.umlaut), Advance(font, uint8_t(c.base))) << int(c.umlaut);
        gfx::Pixels base = Drawn(uint8_t(c.base));
        gfx::Pixels umlaut = Drawn(c.umlaut);
        // kHeight means no lit row found yet; the outer loop stops after the first row that has
        // one.
        int baseTop = gfx::kHeight;
        for (int y = 0; y < gfx::kHeight && baseTop == gfx::kHeight; ++y)
            for (int x = 0; x < gfx::kWidth; ++x)
                if (base[size_t(y) * gfx::kWidth + x]) baseTop = y;
        // Everything of the letter is there; the rest lies above it, in the cell, in two separate marks.
        int markColumns = 0, lastColumn = -2;
        // Scans by column to count the marks as runs of neighbouring columns. Starting lastColumn
        // at -2 lets even column 0 open a run.
        for (int x = 0; x < gfx::kWidth; ++x) {
            bool column = false;
            for (int y = 0; y < gfx::kHeight; ++y) {
                size_t i = size_t(y) * gfx::kWidth + x;
                // Wherever the letter is lit, the umlaut must be lit too.
                EXPECT_TRUE(!base[i] || umlaut[i]) << int(c.umlaut) << " at " << x << "," << y;
                if (!umlaut[i] || base[i]) continue;
                // Keeps at least one row free between marks and letter: with baseTop 90 the lowest
                // mark row allowed is 88.
                EXPECT_LT(y, baseTop - 1) << int(c.umlaut);
                EXPECT_GE(y, 100 + font.top) << int(c.umlaut);
                EXPECT_GE(x, 100);
                EXPECT_LT(x, 100 + Advance(font, c.umlaut));
                column = true;
            }
            // Must come before lastColumn is updated. Lit columns 103, 104, 109, 110 count at 103
            // and again at 109, giving 2.
            if (column && x != lastColumn + 1) ++markColumns;
            if (column) lastColumn = x;
        }
        EXPECT_EQ(markColumns, 2) << int(c.umlaut);
    }
}

TEST(IntroFont, TitleLinesFitTheScreen) {
    gfx::Initialise();
    gfx::SelectFontNumber(intro::kFontNumber);
    gfx::RegisterFont(intro::kIntroFont, intro::kIntroFontSize);
    EXPECT_LE(1 + gfx::TextWidth(intro::kFontNumber, 4, "      **** KORVENTA v1.0 ****"), gfx::kWidth);
    // \232 is octal for 0x9A, the Ü. An octal escape ends after three digits, whereas a hex escape
    // would swallow the following b.
    EXPECT_LE(1 + gfx::TextWidth(intro::kFontNumber, 4, "   Einfach- Schnell- \232bersichtlich"), gfx::kWidth);
    EXPECT_LE(gfx::TextWidth(intro::kFontNumber, 2, "Count : 0"), 200 - 6);  // inside the countdown panel's edges
}

}  // namespace

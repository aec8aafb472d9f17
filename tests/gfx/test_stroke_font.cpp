// The stroke-font reader: what it accepts and what it refuses.

#include <gtest/gtest.h>

#include <functional>

#include "font_block.h"
#include "gfx/gfx.h"
#include "gfx/stroke_font.h"

namespace {

using namespace gfx::stroke;
using testing_support::BuildFont;
using testing_support::FontRecipe;
using testing_support::Put16;

// Builds valid font blocks, damages some of them, and checks what the reader returns or refuses.
// This recipe is the common starting point, which BuildFont turns into bytes for ReadFont. With it
// A takes bytes 0 to 11 of the glyph data and B bytes 12 to 23, and the damaged offsets below are
// chosen against those numbers.
FontRecipe TwoGlyphs() {
    FontRecipe recipe;
    recipe.glyphs['A'] = {7, {{kMoveTo, 0, 0}, {kDrawTo, 0, 10}}};
    recipe.glyphs['B'] = {9, {{kMoveTo, 1, 2}, {kDrawTo, 5, 2}}};
    return recipe;
}

TEST(StrokeFont, ReadsGlyphsAdvancesAndTheBlank) {
    std::vector<uint8_t> block = BuildFont(TwoGlyphs());
    Font font;
    ASSERT_TRUE(ReadFont(block.data(), block.size(), font));
    // Three records: the advance that BuildFont puts first, then the two moves of the recipe.
    EXPECT_EQ(MoveCount(GlyphBytes(font, 'A')), 3u);
    EXPECT_EQ(MoveCount(GlyphBytes(font, 'B')), 3u);
    EXPECT_TRUE(GlyphBytes(font, 'C').empty());
    EXPECT_TRUE(GlyphBytes(font, 255).empty());
    EXPECT_EQ(Advance(font, 'A'), 7);
    EXPECT_EQ(Advance(font, 'B'), 9);
    EXPECT_EQ(Advance(font, ' '), 16);  // no glyph: the header's blank
    EXPECT_EQ(Advance(font, 'C'), 0);
    // Index 2 is the last record, after the advance and the move to the starting point.
    PenMove last = MoveAt(GlyphBytes(font, 'B'), 2);
    EXPECT_EQ(last.op, kDrawTo);
    EXPECT_EQ(last.x, 5);
    EXPECT_EQ(last.y, 2);
}

TEST(StrokeFont, RefusesBrokenBlocks) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Each case breaks one rule. Offset 400 lies beyond the 24 bytes of glyph data, 0 for C comes
    // before B's 12, and 13 is in order and in range but not a multiple of the 4-byte record.
    // Cutting 4 bytes leaves the block shorter than its recorded glyph length.
    const Case cases[] = {
        {"wrong signature", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"bitmap type", [](std::vector<uint8_t>& b) { Put16(b, kTypeAt, 1); }},
        {"zero scale divisor", [](std::vector<uint8_t>& b) { Put16(b, kScaleDivAt, 0); }},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }},
        {"shorter than the offset table", [](std::vector<uint8_t>& b) { b.resize(kGlyphData - 1); }},
        {"offset past the data", [](std::vector<uint8_t>& b) { Put16(b, kOffsetTable + 2 * 'B', 400); }},
        {"offsets going backwards", [](std::vector<uint8_t>& b) { Put16(b, kOffsetTable + 2 * 'C', 0); }},
        {"offset inside a pen move", [](std::vector<uint8_t>& b) { Put16(b, kOffsetTable + 2 * 'B', 13); }},
    };
    for (const Case& c : cases) {
        // A fresh block for each case keeps one kind of damage from hiding another.
        std::vector<uint8_t> block = BuildFont(TwoGlyphs());
        c.damage(block);
        Font font;
        EXPECT_FALSE(ReadFont(block.data(), block.size(), font)) << c.what;
        gfx::Initialise();
        gfx::SelectFontNumber(3);
        // The kit has to refuse the same block that the reader refuses, even with a font number
        // selected.
        EXPECT_FALSE(gfx::RegisterFont(block.data(), block.size())) << c.what;
    }
}

TEST(StrokeFont, ScalesWithTheHeaderRatio) {
    FontRecipe recipe = TwoGlyphs();
    recipe.scaleMul = 3;
    recipe.scaleDiv = 2;
    std::vector<uint8_t> block = BuildFont(recipe);
    Font font;
    ASSERT_TRUE(ReadFont(block.data(), block.size(), font));
    EXPECT_EQ(Scale(font, 10), 15);
    // -3 * 3 / 2 is -4.5, which floor takes to -5, where plain integer division would give -4;
    // likewise 7 gives 10.5 and so 10.
    EXPECT_EQ(Scale(font, -3), -5);  // floor, the same on both sides of the pen
    EXPECT_EQ(Scale(font, 7), 10);
}

}  // namespace

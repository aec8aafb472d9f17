// Builds small stroke-font blocks in the kit's layout for tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "gfx/stroke_font.h"

namespace testing_support {

// Turns a short description of glyphs and header values into the bytes of a font block. A test
// fills a FontRecipe, and BuildFont lays out the header, the offset table and then the glyph
// records. Put16 writes the 16-bit fields and also lets a test damage a finished block.
struct TestGlyph {
    int advance;
    std::vector<gfx::stroke::PenMove> moves;  // after the advance move
};

struct FontRecipe {
    std::map<uint8_t, TestGlyph> glyphs;
    int16_t blank = 16, scaleMul = 32, scaleDiv = 32, capTop = 0, baseline = 10;
    uint16_t type = gfx::stroke::kStrokeType, flags = 0;
};

// Stores the low byte first, so 400 becomes 0x90 0x01; at + 1 must lie inside the block.
inline void Put16(std::vector<uint8_t>& block, size_t at, int value) {
    block[at] = uint8_t(value & 0xFF);
    block[at + 1] = uint8_t((value >> 8) & 0xFF);
}

inline std::vector<uint8_t> BuildFont(const FontRecipe& recipe) {
    using namespace gfx::stroke;
    std::vector<uint8_t> glyphData;
    std::vector<uint8_t> block(kGlyphData, 0);
    std::memcpy(block.data(), kSignature, sizeof kSignature);
    Put16(block, kTypeAt, recipe.type);
    Put16(block, kSizeAt, 24);
    Put16(block, kScaleMulAt, recipe.scaleMul);
    Put16(block, kScaleDivAt, recipe.scaleDiv);
    Put16(block, kBlankAt, recipe.blank);
    Put16(block, kFlagsAt, recipe.flags);
    Put16(block, kCapTopAt, recipe.capTop);
    Put16(block, kBaselineAt, recipe.baseline);
    for (int code = 0; code < kCodes; ++code) {
        // Codes without a glyph get an offset too, equal to the next code's, so they read as
        // empty: with 12-byte glyphs for A and B alone, A is at 0, B at 12 and C at 24.
        Put16(block, kOffsetTable + 2 * size_t(code), int(glyphData.size()));
        auto it = recipe.glyphs.find(uint8_t(code));
        if (it == recipe.glyphs.end()) continue;
        glyphData.insert(glyphData.end(), {kAdvance, uint8_t(it->second.advance), 0, 0});
        for (PenMove m : it->second.moves) glyphData.insert(glyphData.end(), {m.op, uint8_t(m.x), uint8_t(m.y), 0});
    }
    Put16(block, kGlyphBytesAt, int(glyphData.size()));
    block.insert(block.end(), glyphData.begin(), glyphData.end());
    return block;
}

}  // namespace testing_support

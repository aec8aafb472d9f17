/*
 * Reads a stroke font in place. ReadFont checks the header and every offset once, then fills a
 * Font that still points into the caller's block, which must outlive it. GlyphBytes, MoveAt and
 * Advance index that block unchecked, relying on those tests.
 */
#include "gfx/stroke_font.h"

#include <cstring>

namespace gfx::stroke {
namespace {

uint16_t U16(const uint8_t* data, size_t at) { return uint16_t(data[at] | data[at + 1] << 8); }
int16_t I16(const uint8_t* data, size_t at) { return int16_t(U16(data, at)); }

size_t GlyphBytesTotal(const Font& font) { return U16(font.data, kGlyphBytesAt); }

size_t GlyphStart(const Font& font, int code) {
    // Code 256, asked for as the end of glyph 255, has no table entry.
    return code >= kCodes ? GlyphBytesTotal(font) : U16(font.data, kOffsetTable + 2 * size_t(code));
}

}  // namespace

bool ReadFont(const uint8_t* data, size_t size, Font& font) {
    if (!data || size < kGlyphData) return false;
    if (std::memcmp(data, kSignature, sizeof kSignature) != 0) return false;
    if (U16(data, kTypeAt) != kStrokeType) return false;
    Font f;
    f.data = data;
    f.size = size;
    f.nominalSize = I16(data, kSizeAt);
    f.scaleMul = I16(data, kScaleMulAt);
    f.scaleDiv = I16(data, kScaleDivAt);
    f.blank = I16(data, kBlankAt);
    f.flags = U16(data, kFlagsAt);
    f.capTop = I16(data, kCapTopAt);
    f.baseline = I16(data, kBaselineAt);
    f.bottom = I16(data, kBottomAt);
    f.top = I16(data, kTopAt);
    // Fields above 32767 read as negative and fail here too; Scale's rounding needs a positive
    // divisor.
    if (f.scaleMul <= 0 || f.scaleDiv <= 0) return false;
    size_t total = GlyphBytesTotal(f);
    if (kGlyphData + total > size) return false;
    for (int code = 0; code < kCodes; ++code) {
        size_t start = GlyphStart(f, code), end = GlyphStart(f, code + 1);
        // The order test comes first because end - start is unsigned and would wrap.
        if (start > end || end > total || (end - start) % kMoveSize != 0) return false;
    }
    // Assigned only now, so a failed read leaves the caller's font untouched.
    font = f;
    return true;
}

std::span<const uint8_t> GlyphBytes(const Font& font, uint8_t code) {
    size_t start = GlyphStart(font, code), end = GlyphStart(font, code + 1);
    return {font.data + kGlyphData + start, end - start};
}

// The index must be below MoveCount; a coordinate byte of 0xFF becomes -1.
PenMove MoveAt(std::span<const uint8_t> glyph, size_t index) {
    const uint8_t* m = glyph.data() + index * kMoveSize;
    return {m[0], int8_t(m[1]), int8_t(m[2])};
}

int Advance(const Font& font, uint8_t code) {
    std::span<const uint8_t> glyph = GlyphBytes(font, code);
    for (size_t i = 0; i < MoveCount(glyph); ++i) {
        PenMove move = MoveAt(glyph, i);
        if (move.op == kAdvance) return move.x;
    }
    return glyph.empty() && code == ' ' ? font.blank : 0;
}

int Scale(const Font& font, int units) {
    // Floor division, so that a glyph keeps its shape on either side of the pen.
    int scaled = units * font.scaleMul;
    int q = scaled / font.scaleDiv;
    // Division truncates toward zero: -5 units at 1/2 give -2, corrected to -3, while 5 gives 2.
    if (scaled % font.scaleDiv != 0 && scaled < 0) --q;
    return q;
}

}  // namespace gfx::stroke

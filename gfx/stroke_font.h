// The kit's stroke-font layout and its reader.
//
// A font is one data block, little-endian:
//   header (100 bytes)  signature, type 2 = stroke font, nominal size,
//                       scale multiplier / divisor, blank advance, flags,
//                       the y of the capital top, the baseline and the
//                       lowest and highest points, the glyph data length,
//                       a name
//   256 offsets         16-bit, one per character code, into the glyph data;
//                       glyph c runs from offset c to offset c + 1 (the last
//                       to the data length), so equal neighbours mean no glyph
//   glyph data          4-byte pen moves: operation, x, y (signed bytes), 0
// Each glyph starts with an advance move (x = the pixels the pen moves on)
// followed by move-to and draw-to moves in font units relative to the pen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace gfx::stroke {

constexpr size_t kHeaderSize = 100;
constexpr int kCodes = 256;
constexpr size_t kOffsetTable = kHeaderSize;
constexpr size_t kGlyphData = kHeaderSize + 2 * kCodes;
constexpr size_t kMoveSize = 4;

// Header fields (byte positions).
constexpr char kSignature[8] = {'S', 'T', 'R', 'O', 'K', 'E', '\x1A', '\0'};
constexpr size_t kTypeAt = 8;         // u16, 2 = stroke font
constexpr size_t kSizeAt = 10;        // u16, nominal height in pixels
constexpr size_t kScaleMulAt = 12;    // u16
constexpr size_t kScaleDivAt = 14;    // u16
constexpr size_t kBlankAt = 16;       // u16, advance of a blank in font units
constexpr size_t kFlagsAt = 18;       // u16
constexpr size_t kCapTopAt = 20;      // i16, y of the capital top
constexpr size_t kBaselineAt = 22;    // i16
constexpr size_t kBottomAt = 24;      // i16, lowest point of any glyph (descenders)
constexpr size_t kTopAt = 26;         // i16, highest point of any glyph (accents)
constexpr size_t kGlyphBytesAt = 28;  // u16, length of the glyph data
constexpr size_t kNameAt = 32;        // zero-padded text up to the end of the header

constexpr uint16_t kStrokeType = 2;
constexpr uint16_t kScaleSpacing = 0x0001;  // flag: extra spacing is scaled too

enum Op : uint8_t { kAdvance = 0, kMoveTo = 1, kDrawTo = 2 };

struct PenMove {
    uint8_t op;
    int8_t x, y;
};

struct Font {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int16_t nominalSize = 0;
    int16_t scaleMul = 1, scaleDiv = 1;
    int16_t blank = 0;
    uint16_t flags = 0;
    int16_t capTop = 0, baseline = 0, bottom = 0, top = 0;
};

// False when the block is too short, lacks the signature, is not of type 2,
// has a zero scale or an offset beyond its glyph data.
bool ReadFont(const uint8_t* data, size_t size, Font& font);

// The glyph's moves as bytes (empty: no glyph).
std::span<const uint8_t> GlyphBytes(const Font& font, uint8_t code);
PenMove MoveAt(std::span<const uint8_t> glyph, size_t index);
inline size_t MoveCount(std::span<const uint8_t> glyph) { return glyph.size() / kMoveSize; }

// Advance in font units: the glyph's advance move, the blank for a code
// without glyph that is a blank, else 0.
int Advance(const Font& font, uint8_t code);

// Font units to pixels.
int Scale(const Font& font, int units);

}  // namespace gfx::stroke

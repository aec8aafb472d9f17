// Code page 437 <-> Unicode and UTF-8.

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

// Going out and back for each code from 1 to 255 also shows that no two of them share a glyph:
// FromUnicode could give back only one of the pair.
TEST(Cp437, EveryCodeRoundTripsThroughUnicodeAndUtf8) {
    EXPECT_EQ(cp437::ToUnicode(0x00), U' ');
    std::string all;
    // Starts at 1 because code 0 reads as a space, which comes back as 0x20. The counter is an int
    // since a uint8_t would wrap before reaching 256.
    for (int c = 1; c < 256; ++c) {
        EXPECT_EQ(cp437::FromUnicode(cp437::ToUnicode(uint8_t(c))), c) << "code 0x" << std::hex << c;
        all += char(c);
    }
    EXPECT_EQ(cp437::FromUtf8(cp437::ToUtf8(all)), all);
    // The count constructor is needed: a literal "\0" would make an empty string.
    EXPECT_EQ(cp437::ToUtf8(std::string(1, '\0')), " ");
}

// Fixed values are needed beside the round trip, which would still pass if two glyphs were swapped
// in both directions.
TEST(Cp437, GlyphsOfTheControlRangeAndTheUpperHalf) {
    const struct {
        uint8_t code;
        char32_t glyph;
        const char* utf8;
    } cases[] = {
        {0x01, U'☺', "\xE2\x98\xBA"}, {0x0F, U'☼', "\xE2\x98\xBC"}, {0x14, U'¶', "\xC2\xB6"},
        {0x15, U'§', "\xC2\xA7"},     {0x1E, U'▲', "\xE2\x96\xB2"}, {0x1F, U'▼', "\xE2\x96\xBC"},
        {0x7F, U'⌂', "\xE2\x8C\x82"}, {0x80, U'Ç', "\xC3\x87"},     {0x84, U'ä', "\xC3\xA4"},
        {0x9E, U'₧', "\xE2\x82\xA7"}, {0xA9, U'⌐', "\xE2\x8C\x90"}, {0xB0, U'░', "\xE2\x96\x91"},
        {0xC9, U'╔', "\xE2\x95\x94"}, {0xDB, U'█', "\xE2\x96\x88"}, {0xE1, U'ß', "\xC3\x9F"},
        {0xE6, U'µ', "\xC2\xB5"},     {0xEE, U'ε', "\xCE\xB5"},     {0xF9, U'∙', "\xE2\x88\x99"},
        {0xFA, U'·', "\xC2\xB7"},     {0xFC, U'ⁿ', "\xE2\x81\xBF"}, {0xFF, U'\u00A0', "\xC2\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437::ToUnicode(c.code), c.glyph) << "code 0x" << std::hex << int(c.code);
        // Fresh for each case, since AppendUtf8 adds to what the string already holds.
        std::string utf8;
        cp437::AppendUtf8(utf8, c.code);
        EXPECT_EQ(utf8, c.utf8) << "code 0x" << std::hex << int(c.code);
    }
}

// FromUnicode accepts more than ToUnicode yields: β and ß both give 0xE1, though 0xE1 reads back
// as ß. A control such as U+001F is refused even though code 0x1F has a glyph; only ▼ leads there.
TEST(Cp437, FromUnicodeTakesLookAlikesAndRefusesControls) {
    const struct {
        char32_t codePoint;
        // An int, so that -1 for "no code" stays apart from 0 to 255.
        int code;
    } cases[] = {
        {U'A', 'A'}, {U' ', ' '},  {U'β', 0xE1},   {U'μ', 0xE6},   {U'ß', 0xE1},  {U'µ', 0xE6},
        {U'\0', -1}, {U'\n', -1},  {U'\x1b', -1},  {U'\x1f', -1},  {U'\x7f', -1}, {U'\u0085', -1},
        {U'€', -1},  {U'é', 0x82}, {0x10FFFF, -1}, {0x110000, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp437::FromUnicode(c.codePoint), c.code) << "U+" << std::hex << uint32_t(c.codePoint);
}

// Bad bytes vanish without a substitute. In E2 95 E2 95 94 the second E2 stands where a
// continuation byte is due, so the first two bytes are dropped and E2 95 94 (╔) gives 0xC9.
TEST(Cp437, FromUtf8DropsInvalidSequencesAndMissingCharacters) {
    const struct {
        // Octal escapes stand before letters that are also hex digits: "\x80b" would be read as
        // one escape, while an octal one ends after three digits.
        const char* utf8;
        const char* cp437;
    } cases[] = {
        {"Stra\xC3\237e \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C", "Stra\341e \x84\x94\x81\x8E\x99\x9A"},
        {"a\200b", "ab"},            // stray continuation byte
        {"\303a", "a"},              // lead without continuation
        {"\xC0\257b", "b"},          // overlong '/'
        {"\xE0\x80\257c", "c"},      // overlong, three bytes
        {"\xED\xA0\200d", "d"},      // surrogate
        {"\xF4\x90\x80\200e", "e"},  // beyond U+10FFFF
        {"\xFE\377f", "f"},
        {"\xE2\x82\xAC", ""},              // € has no code
        {"\xF0\x9F\x98\x80g", "g"},        // neither has an emoji
        {"\xE2\x95\x94\xE2\x95", "\xC9"},  // cut off at the end
        {"\xE2\x95\xE2\x95\x94", "\xC9"},  // cut off, resync at the next lead
        {"x\ny", "xy"},                    // controls are no characters here
    };
    for (const auto& c : cases) EXPECT_EQ(cp437::FromUtf8(c.utf8), c.cp437) << c.utf8;
}

// The foldings are not interchangeable: ñ changes under UpperKey and UpperStored only, æ under
// UpperKey and FoldForCompare.
TEST(Cp437, EachCaseFoldingTakesTheLettersOfItsUse) {
    const struct {
        uint8_t ch;
        uint8_t key, compare, stored, hot, pick;
    } cases[] = {
        // ch           UpperKey FoldForCompare UpperStored UpperHotLetter LowerPickKey
        {'a', 'A', 'A', 'A', 'A', 'a'},       {'z', 'Z', 'Z', 'Z', 'Z', 'z'}, {'A', 'A', 'A', 'A', 'A', 'a'},
        {0x84, 0x8E, 0x8E, 0x8E, 0x8E, 0xA4},  // ä
        {0x94, 0x99, 0x99, 0x99, 0x99, 0xB4},  // ö
        {0x81, 0x9A, 0x9A, 0x9A, 0x9A, 0xA1},  // ü
        {0x82, 0x90, 0x90, 0x90, 0x82, 0xA2},  // é
        {0x86, 0x8F, 0x8F, 0x8F, 0x86, 0xA6},  // å
        {0x87, 0x80, 0x80, 0x80, 0x87, 0xA7},  // ç
        {0xA4, 0xA5, 0xA4, 0xA5, 0xA4, 0xA4},  // ñ
        {0x91, 0x92, 0x92, 0x91, 0x91, 0xB1},  // æ
        {0xE1, 0xE1, 0xE1, 0xE1, 0xE1, 0xE1},  // ß has no upper case
        {0x8E, 0x8E, 0x8E, 0x8E, 0x8E, 0xAE},  // Ä
        {'@', '@', '@', '@', '@', '`'},       {'`', '`', '`', '`', '`', '`'}, {'{', '{', '{', '{', '{', '{'},
        {'1', '1', '1', '1', '1', '1'},       {'9', '9', '9', '9', '9', '9'}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.ch));
        EXPECT_EQ(cp437::UpperKey(c.ch), c.key);
        EXPECT_EQ(cp437::FoldForCompare(c.ch), c.compare);
        EXPECT_EQ(cp437::UpperStored(c.ch), c.stored);
        EXPECT_EQ(cp437::UpperHotLetter(c.ch), c.hot);
        // The expected values are the code with bit 0x20 set, except that 0 stays 0. They serve as
        // keys, not letters: ä (0x84) and ñ (0xA4) both give 0xA4, while Ä gives 0xAE.
        EXPECT_EQ(cp437::LowerPickKey(c.ch), c.pick);
    }
}

}  // namespace

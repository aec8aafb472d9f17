/*
 * Converts text between code page 437 bytes and UTF-8 and upper-cases single code page 437 bytes,
 * all by lookup in constant tables. Outward, a byte indexes the glyph table and the code point
 * found there is encoded as UTF-8. Inward, UTF-8 is decoded strictly and each code point is looked
 * up in a sorted reverse table derived from the same glyph table, so the two directions cannot
 * drift apart. The upper-casings share one list of accented pairs, from which a separate 256-byte
 * table is built for each use. Nothing here changes after compilation, so no call depends on an
 * earlier one.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>

namespace cp437 {
namespace {

// The PC's glyph for every code. 0x00 shows as a blank.
constexpr char32_t kGlyph[256] = {
    // 0x00: blank, then the graphic characters of the control range
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // ☺☻♥♦♣♠•
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // ◘○◙♂♀♪♫☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // ►◄↕‼¶§▬↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // ↑↓→←∟↔▲▼
    // 0x20-0x7E: ASCII, 0x7F: ⌂
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D,
    0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049,
    0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065,
    0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073,
    0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80: accented letters and currency
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // Çüéâäàåç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // êëèïîìÄÅ
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // ÉæÆôöòûù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // ÿÖÜ¢£¥₧ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // áíóúñÑªº
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // ¿⌐¬½¼¡«»
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // ░▒▓│┤╡╢╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // ╕╣║╗╝╜╛┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // └┴┬├─┼╞╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // ╚╔╩╦╠═╬╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // ╨╤╥╙╘╒╓╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // ╪┘┌█▄▌▐▀
    // 0xE0: Greek and mathematics
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // αßΓπΣσµτ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // ΦΘΩδ∞φε∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // ≡±≥≤⌠⌡÷≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // °∙·√ⁿ²■ NBSP
};

// One entry of the reverse table: codePoint is the sort key, code the byte it leads to. Two
// entries may share a code, as an alias does with the real glyph, but a code point should occur
// once, since the search returns a single match.
struct Reverse {
    char32_t codePoint;
    uint8_t code;
};

// Look-alikes that text from elsewhere uses for the same glyph.
constexpr Reverse kAliases[] = {
    {0x03B2, 0xE1},  // β for ß
    {0x03BC, 0xE6},  // μ for µ
};

// Every code above the ASCII range by code point, for a binary search.
constexpr auto kReverse = [] {
    // 31 graphic characters from 0x01 to 0x1F plus 0x7F make the 32; the upper half adds 128. The
    // size must match the entries filled in below: spare ones would stay zero and sort to the
    // front.
    std::array<Reverse, 32 + 128 + std::size(kAliases)> table{};
    size_t n = 0;
    // Starts at 1 because code 0 shows as a space, and a space has to come back as 0x20.
    for (int c = 0x01; c < 0x20; ++c) table[n++] = {kGlyph[c], uint8_t(c)};
    table[n++] = {kGlyph[0x7F], 0x7F};
    for (int c = 0x80; c < 0x100; ++c) table[n++] = {kGlyph[c], uint8_t(c)};
    // Aliases work inward only: U+03B2 becomes 0xE1, but 0xE1 goes out as U+00DF.
    for (const Reverse& alias : kAliases) table[n++] = alias;
    std::sort(table.begin(), table.end(), [](const Reverse& a, const Reverse& b) { return a.codePoint < b.codePoint; });
    return table;
}();

}  // namespace

// The lead byte carries the length mark and the top bits, each further byte six more bits. U+00E9
// gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The value is not checked, so the caller must not
// pass surrogates or anything above U+10FFFF.
void AppendCodePoint(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

char32_t ToUnicode(uint8_t ch) { return kGlyph[ch]; }

// Every glyph in the table lies below 0x10000, so one byte of text grows to three bytes at most.
void AppendUtf8(std::string& out, uint8_t ch) { AppendCodePoint(out, kGlyph[ch]); }

// Byte 0 does not end the text; it comes out as a space. The reserve is only a lower bound, as
// accented letters and graphics take more than one byte.
std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) AppendUtf8(out, uint8_t(ch));
    return out;
}

// ASCII from space to 0x7E maps to itself without a search. U+007F does reach the search and
// yields -1, because code 0x7F stands for U+2302.
int FromUnicode(char32_t codePoint) {
    if (codePoint < 0x20) return -1;  // controls are no glyphs here
    if (codePoint < 0x7F) return int(codePoint);
    auto it = std::lower_bound(kReverse.begin(), kReverse.end(), codePoint,
                               [](const Reverse& r, char32_t cp) { return r.codePoint < cp; });
    return (it != kReverse.end() && it->codePoint == codePoint) ? it->code : -1;
}

// Line breaks and tabs are dropped too, since FromUnicode has no code for control characters.
std::string FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        uint8_t lead = uint8_t(utf8[i]);
        int length;
        char32_t cp;
        // Only the second byte ever has a narrower range; checking it there rejects overlong
        // forms, surrogates and values beyond Unicode before they are assembled.
        uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
        // The lead byte fixes the length and gives the top bits. 0xC0 and 0xC1 could only begin
        // overlong forms, so they match no branch and are skipped below.
        if (lead < 0x80) {
            length = 1, cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            ++i;  // stray continuation byte or impossible lead
            continue;
        }
        int taken = 1;
        // Stops at the end of the text as well, so a sequence cut off there leaves taken short of
        // length and is dropped.
        for (; taken < length && i + taken < utf8.size(); ++taken) {
            uint8_t next = uint8_t(utf8[i + taken]);
            if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
            // For 0xC3 0xA9, cp starts as 3 and becomes 3 << 6 | 0x29 = 0xE9, which FromUnicode
            // turns into 0x82.
            cp = cp << 6 | (next & 0x3F);
        }
        // The breaking byte is not consumed, as it may start a character of its own: 0xE2 0x82
        // 0x41 loses two bytes and still yields 'A'.
        i += taken;  // an invalid sequence is dropped up to the byte that broke it
        if (taken < length) continue;
        int code = FromUnicode(cp);
        if (code >= 0) out += char(code);
    }
    return out;
}

namespace {

// Which upper-casing takes a letter (see the table in cp437.h).
enum CaseUse : uint8_t { ForKeys = 1, ForCompare = 2, ForStored = 4, ForHotLetters = 8 };
constexpr uint8_t kEveryUse = ForKeys | ForCompare | ForStored | ForHotLetters;

// Both letters are code page 437 bytes; uses is a set of CaseUse bits naming the tables that take
// the pair.
struct CasePair {
    uint8_t lower, upper;
    uint8_t uses;
};
constexpr CasePair kAccentedLetters[] = {
    {0x84, 0x8E, kEveryUse},                         // ä Ä
    {0x94, 0x99, kEveryUse},                         // ö Ö
    {0x81, 0x9A, kEveryUse},                         // ü Ü
    {0x82, 0x90, ForKeys | ForCompare | ForStored},  // é É
    {0x86, 0x8F, ForKeys | ForCompare | ForStored},  // å Å
    {0x87, 0x80, ForKeys | ForCompare | ForStored},  // ç Ç
    {0xA4, 0xA5, ForKeys | ForStored},               // ñ Ñ
    {0x91, 0x92, ForKeys | ForCompare},              // æ Æ
};

// Starts from the identity, so a byte without a rule maps to itself. Pairs whose uses lack the
// asked bit are passed over: 0xA4 has 1 | 4 = 5, so it becomes 0xA5 for ForKeys (1) but stays 0xA4
// for ForCompare (2). No upper-case result is itself a lower-case entry, so applying a table twice
// changes nothing more.
constexpr std::array<uint8_t, 256> UpperTable(CaseUse use) {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
    for (int c = 'a'; c <= 'z'; ++c) table[size_t(c)] = uint8_t(c - 'a' + 'A');
    for (const CasePair& pair : kAccentedLetters)
        if (pair.uses & use) table[pair.lower] = pair.upper;
    return table;
}

constexpr std::array<uint8_t, 256> kUpperKey = UpperTable(ForKeys);
constexpr std::array<uint8_t, 256> kFoldForCompare = UpperTable(ForCompare);
constexpr std::array<uint8_t, 256> kUpperStored = UpperTable(ForStored);
constexpr std::array<uint8_t, 256> kUpperHotLetter = UpperTable(ForHotLetters);

}  // namespace

// The tables have 256 entries, so any uint8_t is a valid index and no range check is needed.
uint8_t UpperKey(uint8_t ch) { return kUpperKey[ch]; }
uint8_t FoldForCompare(uint8_t ch) { return kFoldForCompare[ch]; }
uint8_t UpperStored(uint8_t ch) { return kUpperStored[ch]; }
uint8_t UpperHotLetter(uint8_t ch) { return kUpperHotLetter[ch]; }

}  // namespace cp437

#include "platform/keys.h"

#include <array>

namespace key {
namespace {

// German PC keyboard, set-1 scan codes of the keys that type each character
// (plain, Shift, AltGr on the same key share its scan code):
//
//   02 1 ! | 03 2 " ² | 04 3 § ³ | 05 4 $ | 06 5 % | 07 6 & | 08 7 / {
//   09 8 ( [ | 0A 9 ) ] | 0B 0 = } | 0C ß ? \ | 0D ´ `
//   10 q Q @ | 11 w | 12 e | 13 r | 14 t | 15 z | 16 u | 17 i | 18 o | 19 p
//   1A ü Ü | 1B + * ~
//   1E a | 1F s | 20 d | 21 f | 22 g | 23 h | 24 j | 25 k | 26 l
//   27 ö Ö | 28 ä Ä | 29 ^ ° | 2B # '
//   56 < > | | 2C y | 2D x | 2E c | 2F v | 30 b | 31 n | 32 m µ
//   33 , ; | 34 . : | 35 - _ | 39 space
//
// Letters are listed in lower case; the upper case shares the key.
// CP437 has no ³ or ´: AltGr+3 types 0xFC (ⁿ, the PC's superscript).
struct KeyChars {
    uint8_t scan;
    const char* chars;  // code page 437 bytes typed on this key
};

constexpr KeyChars kGermanLayout[] = {
    {0x02, "1!"},     {0x03, "2\"\xFD"}, {0x04, "3\x15\xFC"}, {0x05, "4$"},   {0x06, "5%"},
    {0x07, "6&"},     {0x08, "7/{"},     {0x09, "8(["},       {0x0A, "9)]"},  {0x0B, "0=}"},
    {0x0C, "\xE1?\\"}, {0x0D, "`"},
    {0x10, "qQ@"},    {0x11, "wW"},      {0x12, "eE"},        {0x13, "rR"},   {0x14, "tT"},
    {0x15, "zZ"},     {0x16, "uU"},      {0x17, "iI"},        {0x18, "oO"},   {0x19, "pP"},
    {0x1A, "\x81\x9A"}, {0x1B, "+*~"},
    {0x1E, "aA"},     {0x1F, "sS"},      {0x20, "dD"},        {0x21, "fF"},   {0x22, "gG"},
    {0x23, "hH"},     {0x24, "jJ"},      {0x25, "kK"},        {0x26, "lL"},
    {0x27, "\x94\x99"}, {0x28, "\x84\x8E"}, {0x29, "^\xF8"},   {0x2B, "#'"},
    {0x56, "<>|"},    {0x2C, "yY"},      {0x2D, "xX"},        {0x2E, "cC"},   {0x2F, "vV"},
    {0x30, "bB"},     {0x31, "nN"},      {0x32, "mM\xE6"},
    {0x33, ",;"},     {0x34, ".:"},      {0x35, "-_"},        {0x39, " "},
};

// Scan codes of the letters A..Z at their US key positions (Alt codes).
constexpr uint8_t kUsLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr std::array<uint8_t, 256> BuildScanTable() {
    std::array<uint8_t, 256> scan{};
    for (const KeyChars& k : kGermanLayout)
        for (const char* p = k.chars; *p; ++p) scan[uint8_t(*p)] = k.scan;
    return scan;
}

constexpr std::array<uint8_t, 256> kScanOf = BuildScanTable();

constexpr uint8_t kSharpS = 0xE1;

}  // namespace

uint16_t KeyForChar(uint8_t ch) { return uint16_t(kScanOf[ch] << 8 | ch); }

uint16_t CtrlKey(char letter) {
    char lower = (letter >= 'A' && letter <= 'Z') ? char(letter - 'A' + 'a') : letter;
    if (lower < 'a' || lower > 'z') return 0;
    return uint16_t(kScanOf[uint8_t(lower)] << 8 | (lower & 0x1F));
}

uint16_t AltKey(uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return uint16_t(kUsLetterScan[ch - 'a'] << 8);
    if (ch >= 'A' && ch <= 'Z') return uint16_t(kUsLetterScan[ch - 'A'] << 8);
    if (ch >= '1' && ch <= '9') return uint16_t((0x78 + ch - '1') << 8);
    switch (ch) {
        case '0': return 0x8100;
        case '-':
        case kSharpS: return 0x8200;
        case '=': return 0x8300;
        case ' ': return AltSpace;  // the BIOS keeps the blank for Alt+Space
        default: return 0;
    }
}

}  // namespace key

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
    {0x02, "1!"},  {0x03, "2\"\xFD"}, {0x04, "3\x15\xFC"}, {0x05, "4$"},       {0x06, "5%"},       {0x07, "6&"},
    {0x08, "7/{"}, {0x09, "8(["},     {0x0A, "9)]"},       {0x0B, "0=}"},      {0x0C, "\xE1?\\"},  {0x0D, "`"},
    {0x10, "qQ@"}, {0x11, "wW"},      {0x12, "eE"},        {0x13, "rR"},       {0x14, "tT"},       {0x15, "zZ"},
    {0x16, "uU"},  {0x17, "iI"},      {0x18, "oO"},        {0x19, "pP"},       {0x1A, "\x81\x9A"}, {0x1B, "+*~"},
    {0x1E, "aA"},  {0x1F, "sS"},      {0x20, "dD"},        {0x21, "fF"},       {0x22, "gG"},       {0x23, "hH"},
    {0x24, "jJ"},  {0x25, "kK"},      {0x26, "lL"},        {0x27, "\x94\x99"}, {0x28, "\x84\x8E"}, {0x29, "^\xF8"},
    {0x2B, "#'"},  {0x56, "<>|"},     {0x2C, "yY"},        {0x2D, "xX"},       {0x2E, "cC"},       {0x2F, "vV"},
    {0x30, "bB"},  {0x31, "nN"},      {0x32, "mM\xE6"},    {0x33, ",;"},       {0x34, ".:"},       {0x35, "-_"},
    {0x39, " "},
};

// The scan code the BIOS gives for Alt with a key: the key's own, except
// the top row, whose Alt codes are 0x78 (1) .. 0x83 (the key right of 0).
constexpr uint8_t AltScan(uint8_t scan) { return scan >= 0x02 && scan <= 0x0D ? uint8_t(scan - 0x02 + 0x78) : scan; }

// The unshifted characters of the US layout and their keys. Alt with a
// character gives the Alt code of its US key, as the toolkit's hot-letter
// tables expect; characters the US layout does not type unshifted go by
// the German layout below.
struct UsKey {
    char ch;
    uint8_t scan;
};
constexpr UsKey kUsLayout[] = {
    {'1', 0x02}, {'2', 0x03}, {'3', 0x04},  {'4', 0x05}, {'5', 0x06},  {'6', 0x07}, {'7', 0x08}, {'8', 0x09},
    {'9', 0x0A}, {'0', 0x0B}, {'-', 0x0C},  {'=', 0x0D}, {'q', 0x10},  {'w', 0x11}, {'e', 0x12}, {'r', 0x13},
    {'t', 0x14}, {'y', 0x15}, {'u', 0x16},  {'i', 0x17}, {'o', 0x18},  {'p', 0x19}, {'[', 0x1A}, {']', 0x1B},
    {'a', 0x1E}, {'s', 0x1F}, {'d', 0x20},  {'f', 0x21}, {'g', 0x22},  {'h', 0x23}, {'j', 0x24}, {'k', 0x25},
    {'l', 0x26}, {';', 0x27}, {'\'', 0x28}, {'`', 0x29}, {'\\', 0x2B}, {'z', 0x2C}, {'x', 0x2D}, {'c', 0x2E},
    {'v', 0x2F}, {'b', 0x30}, {'n', 0x31},  {'m', 0x32}, {',', 0x33},  {'.', 0x34}, {'/', 0x35},
};

constexpr std::array<uint8_t, 256> BuildScanTable() {
    std::array<uint8_t, 256> scan{};
    for (const KeyChars& k : kGermanLayout)
        for (const char* p = k.chars; *p; ++p) scan[uint8_t(*p)] = k.scan;
    return scan;
}

// Alt codes (scan code, character 0) by character: the US key first, then
// the German key for its plain and shifted characters. AltGr characters
// (@ { } ~ | ² ³ µ) have none: Alt with AltGr is no key of the PC.
constexpr std::array<uint8_t, 256> BuildAltTable() {
    std::array<uint8_t, 256> alt{};
    for (const KeyChars& k : kGermanLayout)
        for (int layer = 0; layer < 2 && k.chars[layer]; ++layer) alt[uint8_t(k.chars[layer])] = AltScan(k.scan);
    for (const UsKey& k : kUsLayout) {
        alt[uint8_t(k.ch)] = AltScan(k.scan);
        if (k.ch >= 'a' && k.ch <= 'z') alt[uint8_t(k.ch - 32)] = AltScan(k.scan);
    }
    return alt;
}

constexpr std::array<uint8_t, 256> kScanOf = BuildScanTable();
constexpr std::array<uint8_t, 256> kAltScanOf = BuildAltTable();

}  // namespace

uint16_t KeyForChar(uint8_t ch) { return uint16_t(kScanOf[ch] << 8 | ch); }

uint16_t CtrlKey(char letter) {
    char lower = (letter >= 'A' && letter <= 'Z') ? char(letter - 'A' + 'a') : letter;
    if (lower < 'a' || lower > 'z') return 0;
    return uint16_t(kScanOf[uint8_t(lower)] << 8 | (lower & 0x1F));
}

uint16_t AltKey(uint8_t ch) {
    if (ch == ' ') return AltSpace;  // the BIOS keeps the blank for Alt+Space
    return uint16_t(kAltScanOf[ch] << 8);
}

}  // namespace key

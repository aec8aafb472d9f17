// Key codes for typed characters (German layout), Ctrl and Alt combinations.

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "platform/keys.h"

namespace {

struct CharCase {
    uint8_t ch;
    uint16_t key;
};

TEST(Keys, TypedCharactersCarryTheirGermanKeysScanCode) {
    const CharCase cases[] = {
        {'a', 0x1E61},  {'A', 0x1E41},  {'y', 0x2C79},  {'Y', 0x2C59},  {'z', 0x157A},  {'Z', 0x155A},
        {'q', 0x1071},  {'@', 0x1040},  {'m', 0x326D},  {0xE6, 0x32E6},                  // µ on AltGr+M
        {'1', 0x0231},  {'!', 0x0221},  {'2', 0x0332},  {'"', 0x0322},  {0xFD, 0x03FD},  // ²
        {'3', 0x0433},  {0x15, 0x0415}, {0xFC, 0x04FC},                                  // § and ³
        {'4', 0x0534},  {'$', 0x0524},  {'5', 0x0635},  {'%', 0x0625},  {'6', 0x0736},  {'&', 0x0726},
        {'7', 0x0837},  {'/', 0x082F},  {'{', 0x087B},  {'8', 0x0938},  {'(', 0x0928},  {'[', 0x095B},
        {'9', 0x0A39},  {')', 0x0A29},  {']', 0x0A5D},  {'0', 0x0B30},  {'=', 0x0B3D},  {'}', 0x0B7D},
        {0xE1, 0x0CE1}, {'?', 0x0C3F},  {'\\', 0x0C5C}, {'`', 0x0D60},                  // ß ? backslash
        {0x81, 0x1A81}, {0x9A, 0x1A9A}, {'+', 0x1B2B},  {'*', 0x1B2A},  {'~', 0x1B7E},  // ü Ü
        {0x94, 0x2794}, {0x99, 0x2799}, {0x84, 0x2884}, {0x8E, 0x288E},                 // ö Ö ä Ä
        {'^', 0x295E},  {0xF8, 0x29F8}, {'#', 0x2B23},  {'\'', 0x2B27},                 // °
        {'<', 0x563C},  {'>', 0x563E},  {'|', 0x567C},  {',', 0x332C},  {';', 0x333B},  {'.', 0x342E},
        {':', 0x343A},  {'-', 0x352D},  {'_', 0x355F},  {' ', 0x3920},  {0x82, 0x0082}, {0xA4, 0x00A4},
        {0xC4, 0x00C4}, {0xFF, 0x00FF},  // é ñ ─ NBSP
    };
    for (const CharCase& c : cases) EXPECT_EQ(key::KeyForChar(c.ch), c.key) << "char 0x" << std::hex << int(c.ch);
}

TEST(Keys, EveryAsciiCharacterHasAKeyAndBothCasesShareIt) {
    for (int ch = 0x20; ch < 0x7F; ++ch) {
        uint16_t code = key::KeyForChar(uint8_t(ch));
        EXPECT_NE(code >> 8, 0) << "char " << char(ch);
        EXPECT_EQ(code & 0xFF, ch);
    }
    for (char ch = 'a'; ch <= 'z'; ++ch)
        EXPECT_EQ(key::KeyForChar(uint8_t(ch)) >> 8, key::KeyForChar(uint8_t(ch - 32)) >> 8) << ch;
}

TEST(Keys, CtrlLettersUseTheGermanPosition) {
    const struct {
        char letter;
        uint16_t key;
    } cases[] = {
        {'y', key::CtrlY}, {'Y', 0x2C19}, {'z', 0x151A}, {'c', key::CtrlC}, {'a', 0x1E01},
        {'M', 0x320D},     {'1', 0},      {'@', 0},      {'[', 0},          {'{', 0},
    };
    for (const auto& c : cases) EXPECT_EQ(key::CtrlKey(c.letter), c.key) << c.letter;
}

TEST(Keys, AltCombinationsGiveTheAltCodeOfTheirKeyWithoutCharacter) {
    const CharCase cases[] = {
        // letters and digits at their US position, as the hot-letter tables expect
        {'a', 0x1E00},
        {'A', 0x1E00},
        {'y', 0x1500},
        {'Z', 0x2C00},
        {'q', 0x1000},
        {'m', 0x3200},
        {'o', 0x1800},
        {'1', 0x7800},
        {'9', 0x8000},
        {'0', 0x8100},
        {0xE1, 0x8200},
        {'-', 0x8200},
        {'=', 0x8300},
        {' ', key::AltSpace},
        // the other keys the US layout types unshifted
        {'[', 0x1A00},
        {']', 0x1B00},
        {';', 0x2700},
        {'\'', 0x2800},
        {'`', 0x2900},
        {'\\', 0x2B00},
        {',', 0x3300},
        {'.', 0x3400},
        {'/', 0x3500},
        // what only the German layout types: the German key (shifted too)
        {0x81, 0x1A00},
        {0x9A, 0x1A00},
        {'+', 0x1B00},
        {'*', 0x1B00},
        {0x94, 0x2700},
        {0x99, 0x2700},
        {0x84, 0x2800},
        {0x8E, 0x2800},
        {'^', 0x2900},
        {0xF8, 0x2900},
        {'#', 0x2B00},
        {'<', 0x5600},
        {'>', 0x5600},
        {'!', 0x7800},
        {'"', 0x7900},
        {0x15, 0x7A00},
        {'$', 0x7B00},
        {'&', 0x7D00},
        {'(', 0x7F00},
        {')', 0x8000},
        {'?', 0x8200},
        {':', 0x3400},
        {'_', 0x3500},
        // AltGr characters and characters no key types: none
        {'@', 0},
        {'{', 0},
        {'}', 0},
        {'~', 0},
        {'|', 0},
        {0xFD, 0},
        {0xE6, 0},
        {0x82, 0},
        {0xC4, 0},
        {0x00, 0},
        {'\r', 0},
    };
    for (const CharCase& c : cases) EXPECT_EQ(key::AltKey(c.ch), c.key) << "char 0x" << std::hex << int(c.ch);

    // Every other ASCII character has an Alt code: an Alt with it never
    // falls back to Esc and the character.
    for (int ch = 0x21; ch < 0x7F; ++ch) {
        if (std::string_view("@{}~|").find(char(ch)) != std::string_view::npos) continue;
        uint16_t code = key::AltKey(uint8_t(ch));
        EXPECT_NE(code, 0) << char(ch);
        EXPECT_EQ(code & 0xFF, 0) << char(ch);
    }
    std::set<uint16_t> letters;
    for (char ch = 'a'; ch <= 'z'; ++ch) letters.insert(key::AltKey(uint8_t(ch)));
    EXPECT_EQ(letters.size(), 26u);
}

}  // namespace

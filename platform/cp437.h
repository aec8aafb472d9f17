// Code page 437 <-> Unicode, and the upper-casings of its letters. Texts
// inside the programs are code page 437 bytes; only the terminal host
// converts, at its edges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// The glyph a code shows on the PC screen. 0x00 shows blank; 0x01-0x1F and
// 0x7F are the PC's graphic characters (☺ ☻ ♥ … ▲ ▼, ⌂).
char32_t ToUnicode(uint8_t ch);
void AppendUtf8(std::string& out, uint8_t ch);
// Any Unicode character as UTF-8 (the title's picture in cells has symbols
// code page 437 lacks).
void AppendCodePoint(std::string& out, char32_t codePoint);
std::string ToUtf8(std::string_view text);

// The code page 437 code of a Unicode character, or -1 when there is none.
int FromUnicode(char32_t codePoint);
// Decodes UTF-8; characters code page 437 lacks and invalid bytes are dropped.
std::string FromUtf8(std::string_view utf8);

// ---- Upper case -------------------------------------------------------------
//
// The programs upper-case letters in four places, each with the letters it
// has always taken; every other byte stays as it is (ß among them, which has
// no upper case in code page 437):
//
//                   a-z  ä ö ü  é å ç  ñ  æ
//   UpperKey         x   x x x  x x x  x  x   keys read with UppercaseInput, the yes/no field
//   FoldForCompare   x   x x x  x x x     x   StrCompareAt: the name search and the edit's match
//   UpperStored      x   x x x  x x x  x      the fields the list file keeps in upper case
//   UpperHotLetter   x   x x x                the hot letters of dialog labels and buttons
uint8_t UpperKey(uint8_t ch);
uint8_t FoldForCompare(uint8_t ch);
uint8_t UpperStored(uint8_t ch);
uint8_t UpperHotLetter(uint8_t ch);

// The menu's hot keys and the keys typed in a pick list are compared with
// bit 5 set on everything above '9': a-z for A-Z, and whatever else it
// makes of the other bytes, alike on both sides.
constexpr uint8_t LowerPickKey(uint8_t ch) { return ch > '9' ? uint8_t(ch | 0x20) : ch; }

}  // namespace cp437

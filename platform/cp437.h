// Code page 437 <-> Unicode. Texts inside the programs are code page 437
// bytes; only the terminal host converts, at its edges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// The glyph a code shows on the PC screen. 0x00 shows blank; 0x01-0x1F and
// 0x7F are the PC's graphic characters (☺ ☻ ♥ … ▲ ▼, ⌂).
char32_t ToUnicode(uint8_t ch);
void AppendUtf8(std::string& out, uint8_t ch);
std::string ToUtf8(std::string_view text);

// The code page 437 code of a Unicode character, or -1 when there is none.
int FromUnicode(char32_t codePoint);
// Decodes UTF-8; characters code page 437 lacks and invalid bytes are dropped.
std::string FromUtf8(std::string_view utf8);

}  // namespace cp437

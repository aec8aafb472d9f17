// Text output: at positions, into fixed-width fields, status lines with
// highlighted hot keys, hot-letter texts, and line by line into the top
// window. Plus two small text utilities. Texts are code page 437; "^" marks
// hot keys and is never shown. Rows and columns count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tui {

void PrintAt(int16_t row, int16_t col, std::string_view text);  // row 0: at the output position memory
void PrintAttrAt(int16_t row, int16_t col, std::string_view text, int16_t attr);
void PrintText(int16_t row, int16_t col, std::string_view text);
void PrintField(int16_t row, int16_t col, std::string_view text, int16_t start, int16_t width, int16_t attr);
void PrintStatusLine(int16_t row, std::string_view text, int16_t normalAttr, int16_t hotAttr);

// A hot-letter text: "^" is never shown and makes the character after it a
// hot one, drawn in the hot attribute; of several, the last is the hot letter.
struct HotText {
    uint8_t hot;        // the character after the last "^", 0 if none
    int16_t cells;      // cells the text takes
    int16_t hotOffset;  // the hot letter's cell, counted from 0; -1 if none
};
HotText PrintHotText(int16_t row, int16_t col, std::string_view text, int16_t attr, int16_t hotAttr);
HotText MeasureHotText(std::string_view text);  // as PrintHotText would draw it, without drawing

void WindowPrint(std::string_view text);
void WindowLocate(int16_t row, int16_t col);
// The window text state (one for the whole toolkit): attribute 0 keeps the
// cells' attributes; with wrap off, text beyond the right inner edge is dropped.
void SetWindowTextAttr(int16_t attr);
void SetWindowWrap(int16_t flag);

std::string NumberToString(uint16_t value, int16_t radixCode);  // empty for an unknown radix code
int16_t SplitPath(std::string_view path, std::string& drive, std::string& dir, std::string& name);

}  // namespace tui

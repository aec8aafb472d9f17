// "Ansehen": the stored lines of the list file in a scrolling window, one
// file line per screen line, exactly as stored (quotes included).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace browse {

// Lines 0 .. 600 of the list file: 85 whole addresses of seven lines and
// six lines of an 86th. A longer file shows its first 601 lines.
constexpr int16_t kLineTableSize = 601;
using LineTable = std::vector<std::string>;

void ShowAddressList();

// A read-only viewer over the table in the window at row, column (which a
// drag may change). Returns the final cursor line; LastKey tells how it ended.
int16_t ListViewer(int16_t& row, int16_t& column, int16_t height, int16_t width, const LineTable& lines,
                   int16_t textAttr);

// Index of the last non-empty entry + 1; -1 when every entry is empty.
int16_t LastUsedLine(const LineTable& lines);

// Clamps position to lower .. upper and moves first so that position is
// one of the visible positions from first on.
void KeepInView(int16_t lower, int16_t upper, int16_t& first, int16_t visible, int16_t& position);

void DrawListPage(int16_t textTop, int16_t textLeft, int16_t visibleLines, int16_t visibleColumns,
                  const LineTable& lines, int16_t topLine, int16_t leftColumn, int16_t cursorLine,
                  int16_t cursorColumn, int16_t textAttr);

}  // namespace browse

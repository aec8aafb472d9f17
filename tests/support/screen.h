// The visible screen for tests: its cells (attribute << 8 | character),
// row by row, to compare one moment with another, and its attributes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace testing_support {

using Cells = std::vector<uint16_t>;

inline Cells Snapshot() {
    Cells cells;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) cells.push_back(pc::ReadCell(r, c));
    return cells;
}

// "row,col" (1-based) of every cell that differs, for readable failures.
inline std::vector<std::string> Differences(const Cells& a, const Cells& b) {
    std::vector<std::string> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) out.push_back(std::to_string(i / 80 + 1) + "," + std::to_string(i % 80 + 1));
    return out;
}

// The attributes of count cells of a row, from col on (1-based).
inline std::vector<int> Attrs(int row, int col, int count) {
    std::vector<int> attrs;
    for (int c = col; c < col + count; ++c) attrs.push_back(pc::CellAttr(pc::ReadCell(row - 1, c - 1)));
    return attrs;
}

}  // namespace testing_support

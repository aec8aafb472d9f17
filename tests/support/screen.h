// The visible screen's cells (attribute << 8 | character), row by row, to
// compare one moment with another.
#pragma once

#include <cstdint>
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

}  // namespace testing_support

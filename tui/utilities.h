// Drive and string utilities of the toolkit: the information line's drive
// figures, the case-folding prefix compare of the name search, and TAB
// expansion for the list view.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tui {

// Free bytes on the current drive. Computed in 64 bits: today's disks hold
// far more than a 32-bit count, and a wrapped figure would be a wrong one.
int64_t DiskFreeBytes();

// The current drive as letter and colon, e.g. "C:".
std::string CurrentDrive();

// -1 when the count characters from the 1-based position start agree in a
// and b, else 0. A nonzero low byte of ignoreCase folds letters to upper
// case (a-z and ä ö ü é å ç æ). A position past the end of a string
// compares as a blank, so a short name compares as if padded.
int16_t StrCompareAt(std::string_view a, std::string_view b, int16_t start, int16_t count, int16_t ignoreCase);

// StrCompareAt(typed, name, 1, count, ignoreCase) for many names against
// one typed text, with the bytes that agree at each place looked up.
class PrefixCompare {
public:
    PrefixCompare(std::string_view typed, int16_t count, int16_t ignoreCase)
        : agrees_(size_t(std::max<int16_t>(count, 0))) {
        for (int16_t i = 0; i < int16_t(agrees_.size()); ++i) {
            std::string one(size_t(i) + 1, ' ');
            for (int b = 0; b < 256; ++b) {
                one[size_t(i)] = char(b);
                agrees_[size_t(i)][size_t(b)] = StrCompareAt(typed, one, int16_t(i + 1), 1, ignoreCase) != 0;
            }
        }
    }
    bool agrees(std::string_view name) const {
        for (size_t i = 0; i < agrees_.size(); ++i)
            if (!agrees_[i][i < name.size() ? uint8_t(name[i]) : uint8_t(' ')]) return false;
        return true;
    }

private:
    std::vector<std::array<bool, 256>> agrees_;
};

// Every TAB replaced by blanks up to the next multiple of tabWidth.
std::string ExpandTabs(std::string_view text, int16_t tabWidth);

}  // namespace tui

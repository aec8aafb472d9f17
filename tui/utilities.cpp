/*
 * Queries the current drive and compares or expands strings, keeping no state between calls.
 */
#include "tui/utilities.h"

#include "platform/cp437.h"
#include "platform/pc.h"

namespace tui {
namespace {

uint8_t CharAt(std::string_view text, int position) {
    return position >= 0 && size_t(position) < text.size() ? uint8_t(text[size_t(position)]) : uint8_t(' ');
}

}  // namespace

int64_t DiskFreeBytes() {
    pc::DiskSpace space = pc::FreeDiskSpace();
    // Multiplied in 128 bits so that a huge product cannot wrap before it is capped at INT64_MAX.
    unsigned __int128 bytes = (unsigned __int128)space.sectorsPerCluster * space.bytesPerSector * space.freeClusters;
    return bytes > INT64_MAX ? INT64_MAX : int64_t(bytes);
}

std::string CurrentDrive() { return {char('A' + pc::DriveNumber()), ':'}; }

int16_t StrCompareAt(std::string_view a, std::string_view b, int16_t start, int16_t count, int16_t ignoreCase) {
    bool fold = (ignoreCase & 0xFF) != 0;
    // A count of zero or less compares nothing and yields -1.
    for (int i = 0; i < count; ++i) {
        uint8_t ca = CharAt(a, start - 1 + i), cb = CharAt(b, start - 1 + i);
        if (ca == cb) continue;
        if (!fold || cp437::FoldForCompare(ca) != cp437::FoldForCompare(cb)) return 0;
    }
    return -1;
}

std::string ExpandTabs(std::string_view text, int16_t tabWidth) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch != '\t' || tabWidth <= 0) {
            out.push_back(ch);
            continue;
        }
        // With width 8, three characters written give 8, so five blanks; with 8 written it gives
        // 16, so a TAB adds at least one blank.
        size_t next = (out.size() / size_t(tabWidth) + 1) * size_t(tabWidth);
        out.append(next - out.size(), ' ');
    }
    return out;
}

}  // namespace tui

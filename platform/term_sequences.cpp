/*
 * Builds escape sequences as text; the Append functions extend the caller's string, so parts can
 * be joined into one sequence.
 */
#include "platform/term_sequences.h"

#include <charconv>

namespace term {

std::string KittyImageBegin(int id) {
    // Only id is filled in; %1 to %5 stay in the returned text.
    return kKittyCommand + ("a=T,i=" + std::to_string(id) + ",q=2,f=%1,s=%2,v=%3,c=%4,r=%5,m=1") + kStringEnd;
}

void AppendNumber(std::string& out, long value) {
    // A 64-bit long takes at most 20 characters with its sign, so to_chars has room.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Cells count from 0, the terminal from 1: cell 0, 0 gives 1;1H.
void AppendMove(std::string& out, int row, int col) {
    out += kCsi;
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, col + 1);
    out += 'H';
}

void AppendColorParameters(std::string& out, ColorMode mode, bool background, int32_t color) {
    // Negative selects the terminal's default colour in every mode.
    if (color < 0) {
        out += background ? "49" : "39";
        return;
    }
    switch (mode) {
        // Bright colours sit 60 higher: foreground 12 gives 30 + 60 + 4 = 94.
        case ColorMode::Ansi16: AppendNumber(out, (background ? 40 : 30) + (color >= 8 ? 60 : 0) + (color & 7)); break;
        case ColorMode::Cube256:
            out += background ? "48;5;" : "38;5;";
            AppendNumber(out, color);
            break;
        case ColorMode::TrueColor:
            out += background ? "48;2;" : "38;2;";
            AppendNumber(out, color >> 16 & 0xFF);
            out += ';';
            AppendNumber(out, color >> 8 & 0xFF);
            out += ';';
            AppendNumber(out, color & 0xFF);
            break;
    }
}

void AppendColor(std::string& out, ColorMode mode, bool background, int32_t color) {
    out += kCsi;
    AppendColorParameters(out, mode, background, color);
    out += 'm';
}

int AnsiIndex(int vgaColor) {
    // VGA keeps blue in bit 0 and red in bit 2, ANSI the reverse; bit 3 stays: 9 becomes 12.
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsi[vgaColor & 7] + (vgaColor & 8);
}

}  // namespace term

// The control sequences the programs send the terminal, and the writers
// that put them together: the text screen's encoder and the title
// sequence's picture both write through these. Pure.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace term {

enum class ColorMode : uint8_t {
    Ansi16,     // the 16 standard colours (bright ones with SGR 90-97, 100-107)
    Cube256,    // the 256-colour palette: the cube and grey ramp
    TrueColor,  // 24-bit colours
};

// Sequences joined at compile time, so that each part is spelled once and
// what a signal handler writes is ready: Join(a, b).data() is a followed
// by b, size() - 1 bytes long.
template <size_t... N>
constexpr std::array<char, (N + ... + 1) - sizeof...(N)> Join(const char (&... parts)[N]) {
    std::array<char, (N + ... + 1) - sizeof...(N)> joined{};
    size_t at = 0;
    ((std::copy_n(parts, N - 1, joined.begin() + at), at += N - 1), ...);
    return joined;
}

inline constexpr char kCsi[] = "\x1b[";

// One synchronised update: the terminal shows no half-written frame.
inline constexpr char kSyncBegin[] = "\x1b[?2026h";
inline constexpr char kSyncEnd[] = "\x1b[?2026l";
inline constexpr char kResetPen[] = "\x1b[0m";
inline constexpr char kClearScreen[] = "\x1b[2J";
inline constexpr char kHideCursor[] = "\x1b[?25l";
inline constexpr char kShowCursor[] = "\x1b[?25h";
inline constexpr char kStringEnd[] = "\x1b\\";     // ST
inline constexpr char kKittyCommand[] = "\x1b_G";  // closed by ST

// Questions: primary device attributes (every terminal answers; attribute
// 4 is sixel graphics), secondary ones (a terminal emulator answers, the
// Linux console does not), and whether the kitty graphics protocol is
// there (a one-pixel image queried, not shown).
inline constexpr char kAskPrimaryAttributes[] = "\x1b[c";
inline constexpr char kAskSecondaryAttributes[] = "\x1b[>c";
inline constexpr auto kAskKittyGraphics = Join(kKittyCommand, "i=31,s=1,v=1,a=q,t=d,f=24;AAAA", kStringEnd);

// Pixel images. The templates are libchafa's, which fills in %1, %2 ...;
// no kitty command is answered (q=2).
inline constexpr char kSixelBegin[] = "\x1bP%1;%2;%3q";
inline constexpr auto kKittyImageEnd = Join(kKittyCommand, "m=0", kStringEnd);
inline constexpr auto kKittyChunkBegin = Join(kKittyCommand, "m=1;");
inline constexpr auto kKittyDeleteAll = Join(kKittyCommand, "a=d,d=A,q=2", kStringEnd);
// The beginning of kitty image id, which replaces an earlier one of that id.
std::string KittyImageBegin(int id);

void AppendNumber(std::string& out, long value);
// The cursor to row, col (0-based).
void AppendMove(std::string& out, int row, int col);
// The SGR parameters (no CSI, no final m) of a colour: an index of the 16
// ANSI colours, of the 256, or 0xRRGGBB, as mode has it; -1 the default.
void AppendColorParameters(std::string& out, ColorMode mode, bool background, int32_t color);
// The same as an SGR sequence of its own.
void AppendColor(std::string& out, ColorMode mode, bool background, int32_t color);

// The 256-colour palette's entries 16..255 (the six-level cube and the
// grey ramp), 0xRRGGBB; 0..15 are whatever the user set up.
constexpr uint32_t Palette256(int index) {
    if (index >= 232) {
        const uint32_t v = uint32_t(8 + (index - 232) * 10);
        return v << 16 | v << 8 | v;
    }
    constexpr uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int n = index - 16;
    return kLevels[n / 36] << 16 | kLevels[n / 6 % 6] << 8 | kLevels[n % 6];
}

// The entry of 16..255 nearest to 0xRRGGBB; the first of equals.
constexpr int Nearest256(uint32_t rgb) {
    auto distance = [rgb](uint32_t other) {
        const int r = int(rgb >> 16 & 0xFF) - int(other >> 16 & 0xFF),
                  g = int(rgb >> 8 & 0xFF) - int(other >> 8 & 0xFF), b = int(rgb & 0xFF) - int(other & 0xFF);
        return r * r + g * g + b * b;
    };
    int best = 16;
    for (int i = 17; i < 256; ++i)
        if (distance(Palette256(i)) < distance(Palette256(best))) best = i;
    return best;
}

// The ANSI colour index (0-15) of a PC / VGA colour number: red and blue
// swap places.
int AnsiIndex(int vgaColor);

}  // namespace term

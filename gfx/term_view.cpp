#include "gfx/term_view.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/pc.h"
#include "platform/host.h"
#include "platform/terminal_host.h"

namespace termview {
namespace {

constexpr int64_t kFrameNs = 1'000'000'000 / 60;
constexpr int64_t kMinWaitNs = 1'000'000;  // even a late step looks at the keyboard
constexpr int kInkWeight = 3;  // thin strokes must survive the scaling down

// PC colour numbers to ANSI colour order (red and blue swap places).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint32_t Pack(gfx::Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// One sample of the scaled picture: the source block's colours, with every
// colour but the block's most common one weighted up, so that a line of
// one pixel still shows in a block of many.
uint32_t Sample(const gfx::Pixels& pixels, const gfx::Palette& palette, bool trueColor, int x1, int x2, int y1, int y2) {
    std::array<int, gfx::kColors> count{};
    for (int y = y1; y < y2; ++y) {
        const uint8_t* row = &pixels[size_t(y) * gfx::kWidth];
        for (int x = x1; x < x2; ++x) count[row[x] & 0x0F]++;
    }
    int common = int(std::max_element(count.begin(), count.end()) - count.begin());
    std::array<int, gfx::kColors> weight{};
    for (int c = 0; c < gfx::kColors; ++c) weight[c] = count[c] * (c == common ? 1 : kInkWeight);
    if (!trueColor) return uint32_t(std::max_element(weight.begin(), weight.end()) - weight.begin());
    int total = 0, r = 0, g = 0, b = 0;
    for (int c = 0; c < gfx::kColors; ++c) {
        total += weight[c];
        r += weight[c] * palette[c].r;
        g += weight[c] * palette[c].g;
        b += weight[c] * palette[c].b;
    }
    return Pack({uint8_t(r / total), uint8_t(g / total), uint8_t(b / total)});
}

// Source range of sample i of n over size pixels; never empty.
void Range(int i, int n, int size, int& from, int& to) {
    from = i * size / n;
    to = std::max((i + 1) * size / n, from + 1);
}

void AppendNumber(std::string& out, unsigned value) { out += std::to_string(value); }

void AppendColour(std::string& out, bool background, uint32_t colour, bool trueColor) {
    if (trueColor) {
        out += background ? "\x1b[48;2;" : "\x1b[38;2;";
        AppendNumber(out, colour >> 16 & 0xFF);
        out += ';';
        AppendNumber(out, colour >> 8 & 0xFF);
        out += ';';
        AppendNumber(out, colour & 0xFF);
        out += 'm';
        return;
    }
    int base = (background ? 40 : 30) + (colour >= 8 ? 60 : 0);
    out += "\x1b[";
    AppendNumber(out, unsigned(base + kAnsi[colour & 7]));
    out += 'm';
}

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// ---- the presenter ----

Shown shown;
std::string bytes;
int64_t nextStepNs = 0;

// Called by the terminal host whenever the core shows the screen.
void Present() {
    if (term::RepaintNeeded()) shown.valid = false;
    int columns = 0, rows = 0;
    term::TerminalSize(columns, rows);
    bytes.clear();
    RenderPicture(gfx::Screen(), gfx::CurrentPalette(), columns, rows, term::TerminalSupportsTrueColor(), shown, bytes);
    if (!bytes.empty()) term::WriteToTerminal(bytes.data(), bytes.size());
}

// The kit's hook: wait for this step's turn. The wait goes through the
// core, which shows the picture first and hands keys over meanwhile.
void Step() {
    int64_t now = MonotonicNs();
    if (now - nextStepNs > 4 * kFrameNs) nextStepNs = now;  // after a stall, no rush to catch up
    nextStepNs += kFrameNs;
    pc::Pause(double(std::max(nextStepNs - now, kMinWaitNs)) / 1e9);
    pc::NoteProgress();  // polls between frames are not idle
}

}  // namespace

Placement PlacePicture(int columns, int rows) {
    int width = std::max(columns, 0);
    int samples = width * 3 / 4;  // sample rows
    if (samples > 2 * rows) {
        samples = 2 * std::max(rows, 0);
        width = std::min(width, samples * 4 / 3);
    }
    int height = samples / 2;
    return {(columns - width) / 2, (rows - height) / 2, width, height};
}

void RenderPicture(const gfx::Pixels& pixels, const gfx::Palette& palette, int columns, int rows, bool trueColor,
                   Shown& shown, std::string& out) {
    if (columns <= 0 || rows <= 0) return;
    if (!shown.valid || shown.columns != columns || shown.rows != rows || shown.trueColor != trueColor) {
        shown = Shown{columns, rows, trueColor, false, std::vector<uint32_t>(size_t(columns) * rows),
                      std::vector<uint32_t>(size_t(columns) * rows), {}};
    }
    Placement place = PlacePicture(columns, rows);
    uint32_t black = trueColor ? Pack(palette[0]) : 0;
    size_t start = out.size();
    int cursorRow = -1, cursorCol = -1;
    uint32_t pen[2] = {~0u, ~0u};  // foreground, background: unknown at the start of a frame
    for (int row = 0; row < rows; ++row) {
        // A row of cells whose source rows did not change needs no sampling.
        int py = row - place.top;
        if (shown.valid && py >= 0 && py < place.height) {
            int from, to, ignored;
            Range(2 * py, 2 * place.height, gfx::kHeight, from, ignored);
            Range(2 * py + 1, 2 * place.height, gfx::kHeight, ignored, to);
            size_t at = size_t(from) * gfx::kWidth, size = size_t(to - from) * gfx::kWidth;
            if (std::memcmp(&pixels[at], &shown.pixels[at], size) == 0) continue;
        } else if (shown.valid) {
            continue;  // outside the picture: black, as before
        }
        for (int col = 0; col < columns; ++col) {
            uint32_t upper = black, lower = black;
            int px = col - place.left;
            if (px >= 0 && px < place.width && py >= 0 && py < place.height) {
                int x1, x2, y1, y2;
                Range(px, place.width, gfx::kWidth, x1, x2);
                Range(2 * py, 2 * place.height, gfx::kHeight, y1, y2);
                upper = Sample(pixels, palette, trueColor, x1, x2, y1, y2);
                Range(2 * py + 1, 2 * place.height, gfx::kHeight, y1, y2);
                lower = Sample(pixels, palette, trueColor, x1, x2, y1, y2);
            }
            size_t cell = size_t(row) * columns + col;
            if (shown.valid && shown.upper[cell] == upper && shown.lower[cell] == lower) continue;
            shown.upper[cell] = upper;
            shown.lower[cell] = lower;
            if (row != cursorRow || col != cursorCol) {
                out += "\x1b[";
                AppendNumber(out, unsigned(row + 1));
                out += ';';
                AppendNumber(out, unsigned(col + 1));
                out += 'H';
            }
            if (pen[1] != lower) {
                AppendColour(out, true, lower, trueColor);
                pen[1] = lower;
            }
            if (upper == lower) {
                out += ' ';
            } else {
                if (pen[0] != upper) {
                    AppendColour(out, false, upper, trueColor);
                    pen[0] = upper;
                }
                out += "\xE2\x96\x80";  // upper half block
            }
            cursorRow = row;
            cursorCol = col + 1;
        }
    }
    shown.valid = true;
    shown.pixels.assign(pixels.begin(), pixels.end());
    if (out.size() == start) return;
    // One synchronised update, so a terminal never shows half a frame.
    out.insert(start, "\x1b[?2026h");
    out += "\x1b[0m\x1b[?2026l";
}

void Start(const char* programName) {
    term::StartTerminalHost(programName, Present);
    gfx::SetPresent(Step);
}

}  // namespace termview

#include "platform/term_output.h"

#include <string_view>

#include "platform/cp437.h"

namespace term {
namespace {

using pc::kColumns;
using pc::kRows;

// The VGA text palette, 0xRRGGBB.
constexpr uint32_t kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr uint8_t kFullBlock = 0xDB;

constexpr int kBlinkPen = 0x100;
constexpr int kMaxGap = 4;  // unchanged cells worth rewriting instead of a cursor move

// The clear leaves the terminal's default colours.
void AppendClear(std::string& out) {
    out += kResetPen;
    out += kClearScreen;
}

// How the terminal draws an attribute: with blinking on, bit 7 blinks the
// text instead of brightening the background.
int PenFor(uint8_t attr, bool blink) {
    int fg = attr & 0x0F, bg = attr >> 4;
    if (blink && (bg & 8)) return fg | (bg & 7) << 4 | kBlinkPen;
    return fg | bg << 4;
}

// What the terminal shows for a cell: its pen and its character.
struct Look {
    int pen;
    uint8_t ch;
};

Look LookOf(uint16_t cell, bool blink) {
    const uint8_t attr = pc::CellAttr(cell), ch = pc::CellChar(cell);
    const int pen = PenFor(attr, blink);
    if (ch == kFullBlock && !(pen & kBlinkPen)) return {(attr & 0x0F) * 0x11, ' '};
    return {pen, ch};
}

void AppendColor(std::string& out, int color, bool background, ColorMode mode) {
    const int32_t value = mode == ColorMode::TrueColor ? int32_t(kVgaPalette[color])
                          : mode == ColorMode::Cube256 ? kCubeIndex[color]
                                                       : AnsiIndex(color);
    AppendColorParameters(out, mode, background, value);
}

// SGR from the pen the terminal has to pen: everything after a reset when
// the terminal's pen is unknown, else only what differs.
void AppendPen(std::string& out, int pen, int from, ColorMode mode) {
    if (pen == from) return;
    out += kCsi;
    if (from < 0) {
        out += "0;";
        AppendColor(out, pen & 0x0F, false, mode);
        out += ';';
        AppendColor(out, pen >> 4 & 0x0F, true, mode);
        if (pen & kBlinkPen) out += ";5";
    } else {
        bool first = true;
        auto separate = [&] {
            if (!first) out += ';';
            first = false;
        };
        if ((pen ^ from) & 0x0F) {
            separate();
            AppendColor(out, pen & 0x0F, false, mode);
        }
        if ((pen ^ from) & 0xF0) {
            separate();
            AppendColor(out, pen >> 4 & 0x0F, true, mode);
        }
        if ((pen ^ from) & kBlinkPen) {
            separate();
            out += (pen & kBlinkPen) ? "5" : "25";
        }
    }
    out += 'm';
}

void AppendCell(std::string& out, uint16_t cell, bool blink, ColorMode mode, int& pen) {
    const Look look = LookOf(cell, blink);
    AppendPen(out, look.pen, pen, mode);
    pen = look.pen;
    cp437::AppendUtf8(out, look.ch);
}

// The changed cells with the moves and colours they need, row by row.
// Updates shown's cells, cursor and pen as the terminal will have them.
void AppendCells(const pc::Frame& frame, TermScreen& shown, ColorMode mode, std::string& out) {
    const bool repaint = !shown.valid;
    const bool blinkChanged = shown.blink != int(frame.blink);
    std::string gap, probe;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const int i = row * kColumns + col;
            const uint16_t cell = frame.cells[size_t(i)];
            bool changed = repaint || cell != shown.cells[size_t(i)] || (blinkChanged && (pc::CellAttr(cell) & 0x80));
            if (!changed) continue;

            if (shown.row != row || shown.col != col) {
                bool rewritten = false;
                if (shown.row == row && shown.col >= 0 && shown.col < col && col - shown.col <= kMaxGap) {
                    // The cells in between already show the frame: rewriting
                    // them may be shorter than a move.
                    gap.clear();
                    int gapPen = shown.pen;
                    for (int c = shown.col; c < col; ++c)
                        AppendCell(gap, frame.cells[size_t(row * kColumns + c)], frame.blink, mode, gapPen);
                    const int want = LookOf(cell, frame.blink).pen;
                    probe.clear();
                    AppendPen(probe, want, gapPen, mode);
                    size_t rewriteCost = gap.size() + probe.size();
                    probe.clear();
                    AppendMove(probe, row, col);
                    AppendPen(probe, want, shown.pen, mode);
                    if (rewriteCost < probe.size()) {
                        out += gap;
                        shown.pen = gapPen;
                        rewritten = true;
                    }
                }
                if (!rewritten) AppendMove(out, row, col);
            }
            AppendCell(out, cell, frame.blink, mode, shown.pen);
            shown.cells[size_t(i)] = cell;
            // After the last column the cursor may wait to wrap: unknown.
            shown.row = col + 1 < kColumns ? row : -1;
            shown.col = col + 1 < kColumns ? col + 1 : -1;
        }
    }
}

}  // namespace

// Per VGA colour the nearest entry of the cube or the grey ramp; 0-15 are
// the terminal's own, rarely VGA. 0x55 and 0xAA fall between the cube's
// levels (95 and 175): the greys are nearer on the ramp (88, 168).
constexpr std::array<uint8_t, 16> kCubeIndex = [] {
    std::array<uint8_t, 16> index{};
    for (size_t c = 0; c < index.size(); ++c) index[c] = uint8_t(Nearest256(kVgaPalette[c]));
    return index;
}();

void RenderFrame(const pc::Frame& frame, TermScreen& shown, ColorMode mode, std::string& out) {
    std::string cells;
    const bool repaint = !shown.valid;
    if (repaint) {
        shown.pen = -1;              // the clear leaves the terminal's default colours
        shown.row = shown.col = -1;  // and some terminals home the cursor
    }
    AppendCells(frame, shown, mode, cells);
    shown.valid = true;
    shown.blink = frame.blink;

    if (!cells.empty()) {
        out += kSyncBegin;
        if (shown.cursorVisible != 0) out += kHideCursor;  // no cursor flickering over the writes
        shown.cursorVisible = 0;
        if (repaint) AppendClear(out);
        out += cells;
    }

    const bool inside =
        frame.cursorRow >= 0 && frame.cursorRow < kRows && frame.cursorCol >= 0 && frame.cursorCol < kColumns;
    if (frame.cursorVisible && inside) {
        if (shown.row != frame.cursorRow || shown.col != frame.cursorCol) {
            AppendMove(out, frame.cursorRow, frame.cursorCol);
            shown.row = frame.cursorRow;
            shown.col = frame.cursorCol;
        }
        // A shape starting in the upper half of the cell is a block.
        const int start = frame.cursorShape >> 8 & 0x1F;
        const int style = start <= 4 ? 1 : 3;
        if (shown.cursorStyle != style) {
            out += kCsi;
            AppendNumber(out, style);
            out += " q";
            shown.cursorStyle = style;
        }
        if (shown.cursorVisible != 1) out += kShowCursor;
        shown.cursorVisible = 1;
    } else if (shown.cursorVisible != 0) {
        out += kHideCursor;
        shown.cursorVisible = 0;
    }

    if (!cells.empty()) out += kSyncEnd;
}

namespace {

// Joins words that must stay on one line ("80 × 25"); shown as a blank.
constexpr char kGlue = '\x01';

size_t Columns(std::string_view utf8) {
    size_t columns = 0;
    for (char c : utf8) columns += (uint8_t(c) & 0xC0) != 0x80;
    return columns;
}

// Wraps each paragraph at blanks into lines of at most width columns;
// false when a word is wider or the lines are more than height.
bool Wrap(const std::vector<std::string>& paragraphs, size_t width, size_t height, std::vector<std::string>& lines) {
    lines.clear();
    for (const std::string& paragraph : paragraphs) {
        std::string line;
        size_t start = 0;
        while (start < paragraph.size()) {
            size_t end = paragraph.find(' ', start);
            if (end == std::string::npos) end = paragraph.size();
            std::string word = paragraph.substr(start, end - start);
            start = end + 1;
            for (char& c : word)
                if (c == kGlue) c = ' ';
            if (Columns(word) > width) return false;
            if (!line.empty() && Columns(line) + 1 + Columns(word) > width) {
                lines.push_back(line);
                line.clear();
            }
            line += line.empty() ? word : " " + word;
        }
        lines.push_back(line);
    }
    return lines.size() <= height;
}

}  // namespace

std::vector<std::string> SmallTerminalNotice(int width, int height) {
    const std::string size = std::to_string(width) + kGlue + "\xC3\x97" + kGlue + std::to_string(height);
    const std::string needed = std::string("80") + kGlue + "\xC3\x97" + kGlue + "25";
    // Esc ends the program, the one key the notice takes: where the way out
    // and the size needed do not fit together, the way out comes first.
    const std::string leave = std::string("Esc") + kGlue + "beendet.";
    // From the whole text to the shortest form.
    const std::vector<std::vector<std::string>> forms = {
        {"Fenster zu klein: " + size, "Bitte auf mindestens " + needed + " Zeichen vergr\xC3\xB6\xC3\237ern.",
         std::string("Esc") + kGlue + "beendet das Programm."},
        {"Fenster zu klein: " + size, "Mindestens " + needed + " Zeichen.", leave},
        {"Zu klein: " + size, "Mindestens " + needed + ".", leave},
        {"Zu klein, mindestens " + needed + ".", leave},
        {"Zu klein, " + leave},
        {"Zu klein, mindestens " + needed + "."},
        {"Zu klein"},
    };
    std::vector<std::string> lines;
    for (const auto& form : forms)
        if (width > 0 && height > 0 && Wrap(form, size_t(width), size_t(height), lines)) return lines;
    return {};
}

void RenderSmallTerminalNotice(int width, int height, std::string& out) {
    out += kSyncEnd;
    AppendClear(out);
    out += kHideCursor;
    const std::vector<std::string> lines = SmallTerminalNotice(width, height);
    for (size_t row = 0; row < lines.size(); ++row) {
        AppendMove(out, int(row), 0);
        out += lines[row];
    }
}

}  // namespace term

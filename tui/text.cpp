/*
 * Turns strings into screen cells, at given positions or inside the top window, and also formats
 * numbers and splits paths. Plain printing shares one output position, which a later call can
 * continue from, while window text has its own position, counted from the window's interior.
 * Hot-letter texts are printed and measured by the same walk, so both agree on the cells. The
 * status line remembers its last colours.
 */
#include "tui/text.h"

#include <algorithm>

#include "platform/pc.h"
#include "tui/screen.h"
#include "tui/state.h"
#include "tui/windows.h"

namespace tui {
namespace {

constexpr int kLineCells = 80;
constexpr char kHotMark = '^';

// Text is written straight into video memory, cell after cell: past the
// last column it runs on at the start of the next row.
struct Cursor {
    int row, col;
    void Advance() {
        if (++col > VideoState().columns) {
            col = 1;
            ++row;
        }
    }
};

// An attribute of 0 or below means "keep the colours": the cell is read first and only its
// character changes.
void Put(const Cursor& at, uint8_t ch, int16_t attr) {
    if (attr > 0) {
        WriteScreenCell(at.row, at.col, pc::MakeCell(ch, uint8_t(attr)));
    } else {
        uint16_t old = ReadScreenCell(at.row, at.col);
        WriteScreenCell(at.row, at.col, pc::MakeCell(ch, pc::CellAttr(old)));
    }
}

struct WindowText {
    // Counted from 1 inside the frame, so adding the window's own row gives the screen row: row 1
    // in a window at row 5 is screen row 6.
    int row = 1, col = 1;
    int16_t attr = 0;
    bool wrap = false;
};

struct TextState {
    Cursor outputPosition{1, 1};
    int16_t statusNormal = 0, statusHot = 0;
    WindowText windowText;
};
TextState state;

void PrintRun(int16_t row, int16_t col, std::string_view text, int16_t attr) {
    // Row 0 continues where the last run ended and ignores col. Printing "abc" at (2, 5) leaves
    // the position at (2, 8).
    Cursor at = row == 0 ? state.outputPosition : Cursor{row, col};
    for (unsigned char ch : text) {
        Put(at, ch, attr);
        at.Advance();
    }
    state.outputPosition = at;
}

// Moves the window text cursor down a line, scrolling the interior when it is on the last one.
void NewLine(const WindowEntry& w) {
    // The frame takes two rows: a window of height 5 has 3 inner ones, and leaving the third
    // scrolls. The column is left to the caller.
    int inner = w.height - 2;
    if (state.windowText.row < inner) {
        state.windowText.row++;
        return;
    }
    int top = w.row + 1, left = w.col + 1, width = w.width - 2;
    // Goes from top to bottom, so each row is read before it is overwritten.
    for (int r = top; r < top + inner - 1; ++r)
        for (int c = left; c < left + width; ++c) WriteScreenCell(r, c, ReadScreenCell(r + 1, c));
    if (inner >= 1) {
        int last = top + inner - 1;
        uint8_t attr = pc::CellAttr(ReadScreenCell(last, left));
        for (int c = left; c < left + width; ++c) WriteScreenCell(last, c, pc::MakeCell(' ', attr));
    }
    state.windowText.row = inner;
}

// Stops are at 9, 17, 25 and so on; columns 1 to 8 give 9, and 9 gives 17, so the result lies
// beyond col.
int NextTabStop(int col) { return ((col - 1) / 8 + 1) * 8 + 1; }

// Walks a hot-letter text: shown(ch, hot) for each character that is shown.
template <typename Shown>
HotText WalkHotText(std::string_view text, Shown shown) {
    // The mark takes no cell: "E^xit" gives hot 'x', hotOffset 1 and 4 cells. An offset of -1
    // means no hot letter.
    HotText result{0, 0, -1};
    bool hotNext = false;
    for (char ch : text) {
        if (ch == kHotMark) {
            hotNext = true;
            // A new mark drops the letter found earlier, so the last one is reported, and a mark
            // at the very end leaves none.
            result.hot = 0;
            result.hotOffset = -1;
            continue;
        }
        if (hotNext) {
            result.hot = uint8_t(ch);
            result.hotOffset = result.cells;
        }
        shown(uint8_t(ch), hotNext);
        hotNext = false;
        result.cells++;
    }
    return result;
}

}  // namespace

void ResetTextState() { state = TextState{}; }

void PrintAt(int16_t row, int16_t col, std::string_view text) { PrintRun(row, col, text, 0); }

void PrintAttrAt(int16_t row, int16_t col, std::string_view text, int16_t attr) { PrintRun(row, col, text, attr); }

void PrintText(int16_t row, int16_t col, std::string_view text) { PrintRun(row, col, text, 0); }

void PrintField(int16_t row, int16_t col, std::string_view text, int16_t start, int16_t width, int16_t attr) {
    if (width <= 0 || !AllocateText(size_t(width))) return;
    std::string field(size_t(width), '\0');
    int length = int(text.size());
    // start counts from 1, and the test keeps copy from throwing on a position past the end.
    // "HELLO" from 2 in width 10 copies 4 characters and leaves 6 zero characters as padding.
    if (start >= 1 && start - 1 <= length) {
        size_t count = size_t(std::min(length - start + 1, int(width)));
        text.copy(field.data(), count, size_t(start - 1));
    }
    Cursor at{row, col};
    for (unsigned char ch : field) {
        Put(at, ch, attr);
        at.Advance();
    }
    ReleaseText(size_t(width));
}

void PrintStatusLine(int16_t row, std::string_view text, int16_t normalAttr, int16_t hotAttr) {
    if (row == 0) row = ScreenRows();
    // Only when both are 0 are the previous colours taken again; a single 0 is used as an
    // attribute.
    if (normalAttr == 0 && hotAttr == 0) {
        normalAttr = state.statusNormal;
        hotAttr = state.statusHot;
    }
    state.statusNormal = normalAttr;
    state.statusHot = hotAttr;
    int16_t current = normalAttr, other = hotAttr;
    Cursor at{row, 1};
    int written = 0;
    for (char ch : text) {
        if (ch == kHotMark) {
            // Each mark toggles the colours, so in "^F1^ Help" only F1 is hot.
            std::swap(current, other);
            continue;
        }
        WriteScreenCell(at.row, at.col, pc::MakeCell(uint8_t(ch), uint8_t(current)));
        at.Advance();
        ++written;
    }
    // Clears what an earlier, longer line left, up to column 80.
    for (int c = written + 1; c <= kLineCells; ++c) WriteScreenCell(row, c, pc::MakeCell(0, uint8_t(normalAttr)));
}

HotText PrintHotText(int16_t row, int16_t col, std::string_view text, int16_t attr, int16_t hotAttr) {
    Cursor at{row, col};
    return WalkHotText(text, [&](uint8_t ch, bool hot) {
        // Unlike Put, this writes the attribute as given, even 0.
        WriteScreenCell(at.row, at.col, pc::MakeCell(ch, uint8_t(hot ? hotAttr : attr)));
        at.Advance();
    });
}

HotText MeasureHotText(std::string_view text) {
    return WalkHotText(text, [](uint8_t, bool) {});
}

void WindowPrint(std::string_view text) {
    WindowEntry* w = TopWindow();
    if (!w) return;
    const int inner = w->width - 2;
    // References, so the row NewLine changes in the state is the one used below.
    int& r = state.windowText.row;
    int& c = state.windowText.col;
    bool lineDone = true;
    if (text.empty()) {
        NewLine(*w);
        c = 1;
        lineDone = false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = text[i];
        const bool last = i + 1 == text.size();
        // The wrap waits for the next character, so text that exactly fills the line does not move
        // down by itself.
        if (c > inner) {
            if (!state.windowText.wrap) break;
            NewLine(*w);
            c -= inner;
        }
        // A tab works anywhere, a comma only as the last character. With 10 inner columns, column
        // 9 goes to 17, which becomes column 7 of the next line.
        if (ch == '\t' || (last && ch == ',')) {
            c = NextTabStop(c);
            if (c > inner) {
                NewLine(*w);
                c -= inner;
            }
            if (ch == ',') lineDone = false;
            continue;
        }
        // A final semicolon is not printed and keeps the position on this line for the next call.
        if (last && ch == ';') {
            lineDone = false;
            break;
        }
        Put(Cursor{w->row + r, w->col + c}, ch, state.windowText.attr);
        ++c;
    }
    if (lineDone) {
        NewLine(*w);
        c = 1;
    }
    Locate(w->row + r, w->col + c);
}

void WindowLocate(int16_t row, int16_t col) {
    state.windowText.row = row;
    state.windowText.col = col;
    if (const WindowEntry* w = TopWindow()) Locate(w->row + row, w->col + col);
}

void SetWindowTextAttr(int16_t attr) { state.windowText.attr = attr; }

void SetWindowWrap(int16_t flag) { state.windowText.wrap = flag != 0; }

std::string NumberToString(uint16_t value, int16_t radixCode) {
    unsigned base;
    switch (radixCode) {
        case 0: base = 10; break;
        case 1: base = 16; break;
        case 2:
        case 10:
        case 16: base = unsigned(radixCode); break;
        default: return {};
    }
    std::string digits;
    // Runs at least once, so 0 gives "0". Digits come lowest first: 26 in base 16 yields "A", then
    // "1", reversed to "1A".
    do {
        digits.push_back("0123456789ABCDEF"[value % base]);
        value = uint16_t(value / base);
    } while (value);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

int16_t SplitPath(std::string_view path, std::string& drive, std::string& dir, std::string& name) {
    drive.clear();
    dir.clear();
    name.clear();
    // The parts are new strings taken from the text memory like every other toolkit text.
    auto take = [](std::string& out, std::string_view part) {
        // Taken and released at once: this only tests whether the part would fit, and nothing
        // stays counted.
        if (!AllocateText(part.size())) return false;
        ReleaseText(part.size());
        out.assign(part);
        return true;
    };
    // Results: 0 success, 1 drive letter, 3 name, 4 extension, 5 text memory, 6 path length. On a
    // late failure, drive and dir may already be filled.
    if (path.empty() || path.size() > 65) return 6;
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = rest[0];
        if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return 1;
        if (!take(drive, rest.substr(0, 2))) return 5;
        rest.remove_prefix(2);
    }
    // The last backslash stays with the directory: "C:\DOS\A.TXT" splits into "C:", "\DOS\" and
    // "A.TXT".
    if (size_t slash = rest.rfind('\\'); slash != std::string_view::npos) {
        if (!take(dir, rest.substr(0, slash + 1))) return 5;
        rest.remove_prefix(slash + 1);
    }
    if (rest.empty() || rest.size() > 12) return 3;
    if (size_t dot = rest.find('.'); dot != std::string_view::npos) {
        // Counts what follows the first dot: "README.HTML" has 4 characters there and gives 4.
        if (rest.size() - dot - 1 > 3) return 4;
        if (dot > 8) return 3;
    }
    if (!take(name, rest)) return 5;
    return 0;
}

}  // namespace tui

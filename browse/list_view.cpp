#include "browse/list_view.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "guard/guard.h"
#include "platform/dos_files.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "store/address.h"
#include "store/list_format.h"
#include "tui/controls.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace browse {
namespace {

constexpr uint64_t kTabWidth = 8;
constexpr int16_t kViewerZones = 7;  // two scroll bars of three zones, and the text area
constexpr size_t kReadChunk = 64 * 1024;

const ListLine& Entry(const LineTable& lines, int i) {
    static const ListLine empty;
    return i >= 0 && size_t(i) < lines.size() ? lines[size_t(i)] : empty;
}

uint64_t NextTabStop(uint64_t column) { return (column / kTabWidth + 1) * kTabWidth; }

// Appends the columns first .. last - 1 that bytes [from, to) cover when
// they start at `column`; column ends where the bytes took it (or at last).
void ExpandInto(const uint8_t* from, const uint8_t* to, uint64_t& column, uint64_t first, uint64_t last,
                std::string& out) {
    for (; from < to && column < last; ++from) {
        if (*from == '\t') {
            const uint64_t next = NextTabStop(column);
            if (next > first) out.append(size_t(std::min(next, last) - std::max(column, first)), ' ');
            column = next;
        } else {
            if (column >= first) out.push_back(char(*from));
            ++column;
        }
    }
}

// The width after bytes [p, end) (no line end among them) when they start
// at column `width`. Eight bytes at a time where they hold no TAB or only
// TABs: a scan of a long line runs at the speed of reading it.
uint64_t WidthAfter(const uint8_t* p, const uint8_t* end, uint64_t width) {
    constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080, kTabs = kOnes * '\t';
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        const uint64_t x = word ^ kTabs;  // a zero byte where a TAB is
        if (((x - kOnes) & ~x & kHighs) == 0) {
            width += 8;
        } else if (x == 0) {
            width = NextTabStop(width) + 7 * kTabWidth;
        } else {
            for (int i = 0; i < 8; ++i) width = p[i] == '\t' ? NextTabStop(width) : width + 1;
        }
        p += 8;
    }
    for (; p < end; ++p) width = *p == '\t' ? NextTabStop(width) : width + 1;
    return width;
}

// Splits the file's bytes into the table's lines as they arrive, chunk by chunk.
struct LineScanner {
    LineTable& table;
    const LineLimits& limits;
    uint64_t at = 0;   // file offset of the next byte
    size_t count = 0;  // lines begun
    bool inLine = false, afterCr = false, done = false;

    ListLine& Current() { return table[count - 1]; }

    void EndLine() {
        ListLine& line = Current();
        if (line.held) std::vector<ColumnMark>().swap(line.marks);
        inLine = false;
    }

    void BeginLine() {
        ListLine& line = table[count++];
        inLine = true;
        line = std::string_view();
        line.offset = at;
        line.stride = std::max<uint64_t>(1, limits.firstStride);
        line.marks.assign(1, ColumnMark{});
    }

    // The mark for the byte about to be read; every other one goes when the marks are full.
    void Mark(ListLine& line) {
        if (line.marks.size() >= std::max<size_t>(2, limits.maxMarks)) {
            size_t kept = 0;
            for (size_t i = 0; i < line.marks.size(); i += 2) line.marks[kept++] = line.marks[i];
            line.marks.resize(kept);
            line.stride *= 2;
        }
        if (line.size == line.marks.size() * line.stride) line.marks.push_back({line.size, line.width});
    }

    // False once the table is full or the file has ended.
    bool Feed(const uint8_t* p, size_t n) {
        const uint8_t* const end = p + n;
        while (p < end && !done) {
            if (afterCr) {
                afterCr = false;
                if (*p == '\n') ++p, ++at;
                continue;
            }
            if (!inLine) {
                if (store::EndsReading(*p) || count == table.size()) {
                    done = true;
                    break;
                }
                BeginLine();
            }
            ListLine& line = Current();
            const uint64_t nextMark = line.marks.size() * line.stride;
            if (line.size == nextMark) {
                Mark(line);
                continue;
            }
            // Up to the line's end, the chunk's end or the next mark.
            const uint8_t* stop = p + std::min<uint64_t>(uint64_t(end - p), nextMark - line.size);
            const uint8_t* q = store::LineTextEnd(p, stop);
            const uint64_t width = WidthAfter(p, q, line.width);
            const size_t run = size_t(q - p);
            line.width = width;
            if (line.held && line.size + run > limits.heldBytes) {
                line.held = false;
                std::string().swap(line.text);
            }
            if (line.held) line.text.append(reinterpret_cast<const char*>(p), run);
            line.size += run;
            at += run;
            p = q;
            if (p < stop) {  // at CR or the end-of-file mark
                EndLine();
                if (*p == store::kEndMark) {
                    done = true;
                } else {
                    afterCr = true;
                    ++p, ++at;
                }
            }
        }
        return !done;
    }

    void Finish() {
        if (inLine) EndLine();
    }

    // Memory ran out: the table ends with the last whole line.
    void Abandon() {
        if (inLine) {
            table[--count] = std::string_view();
            inLine = false;
        }
        done = true;
    }
};

}  // namespace

ListLine& ListLine::operator=(std::string_view bytes) {
    held = true;
    text.assign(bytes);
    offset = 0;
    size = bytes.size();
    width = 0;
    for (char ch : bytes) width = ch == '\t' ? NextTabStop(width) : width + 1;
    stride = 0;
    marks.clear();
    return *this;
}

LineTable::LineTable(size_t count) : lines(count) {}

LineTable::~LineTable() {
    if (file >= 0) pc::CloseFile(file);
}

LineTable::LineTable(LineTable&& other) noexcept : lines(std::move(other.lines)), file(other.file) { other.file = -1; }

LineTable& LineTable::operator=(LineTable&& other) noexcept {
    if (this != &other) {
        if (file >= 0) pc::CloseFile(file);
        lines = std::move(other.lines);
        file = other.file;
        other.file = -1;
    }
    return *this;
}

LineTable ReadLineTable(const LineLimits& limits) {
    LineTable table;
    if (guard::Guard([&] { table.file = pc::OpenForInput(store::ListPath()); }) != guard::Outcome::Done) return table;
    LineScanner scanner{table, limits};
    // Lines held whole take up to 2.4 MB: where memory is short, the view
    // shows the lines that fit rather than end the program.
    try {
        std::vector<uint8_t> buffer(kReadChunk);
        for (;;) {
            size_t got = 0;
            if (guard::Guard([&] { got = pc::ReadBytes(table.file, buffer.data(), buffer.size()); }) !=
                guard::Outcome::Done)
                break;
            if (got == 0 || !scanner.Feed(buffer.data(), got)) break;
        }
    } catch (const std::bad_alloc&) {
        scanner.Abandon();
    }
    scanner.Finish();
    bool allHeld = true;
    for (const ListLine& line : table.lines) allHeld = allHeld && line.held;
    if (allHeld) {
        pc::CloseFile(table.file);
        table.file = -1;
    }
    return table;
}

std::string ShownColumns(const LineTable& table, const ListLine& line, uint64_t first, size_t count) {
    std::string out;
    if (first >= line.width || count == 0) return out;
    const uint64_t last = first + std::min<uint64_t>(count, line.width - first);
    out.reserve(size_t(last - first));
    if (line.held) {
        uint64_t column = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(line.text.data());
        ExpandInto(bytes, bytes + line.text.size(), column, first, last, out);
        return out;
    }
    // From the last mark at or before the first column; a failing read shows what came before it.
    auto mark = std::upper_bound(line.marks.begin(), line.marks.end(), first,
                                 [](uint64_t column, const ColumnMark& m) { return column < m.column; });
    if (mark == line.marks.begin()) return out;
    --mark;
    uint64_t column = mark->column, byte = mark->byte;
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(kReadChunk, line.size - byte)));
    try {
        pc::SeekInput(table.file, line.offset + byte);
        while (byte < line.size && column < last) {
            const size_t got =
                pc::ReadBytes(table.file, buffer.data(), size_t(std::min<uint64_t>(buffer.size(), line.size - byte)));
            if (got == 0) break;
            ExpandInto(buffer.data(), buffer.data() + got, column, first, last, out);
            byte += got;
        }
    } catch (const pc::RunTimeError&) {
    }
    return out;
}

int16_t LastUsedLine(const LineTable& lines) {
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines[size_t(i)].size != 0) return i + 1;
    return -1;
}

namespace {

template <typename T>
void KeepPositionInView(T lower, T upper, T& first, T visible, T& position) {
    position = std::max(lower, std::min(position, upper));
    first = std::max<T>(first, 0);
    if (position < first)
        first = position;
    else if (position - first >= visible - 1)
        first = T(position - (visible - 1));
}

// a × b ÷ c without an intermediate that could overflow; c > 0.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) { return int64_t(__int128(a) * b / c); }

}  // namespace

void KeepInView(int16_t lower, int16_t upper, int16_t& first, int16_t visible, int16_t& position) {
    KeepPositionInView(lower, upper, first, visible, position);
}

void KeepInView(int64_t lower, int64_t upper, int64_t& first, int64_t visible, int64_t& position) {
    KeepPositionInView(lower, upper, first, visible, position);
}

void DrawListPage(int16_t textTop, int16_t textLeft, int16_t visibleLines, int16_t visibleColumns,
                  const LineTable& lines, int16_t topLine, int64_t leftColumn, int16_t cursorLine, int64_t cursorColumn,
                  int16_t textAttr) {
    const uint64_t first = uint64_t(std::max<int64_t>(leftColumn, 0));
    for (int i = topLine; i < topLine + visibleLines; ++i)
        tui::PrintField(textTop + i - topLine, textLeft,
                        ShownColumns(lines, Entry(lines, i), first, size_t(std::max<int16_t>(visibleColumns, 0))), 1,
                        visibleColumns, textAttr);
    const int64_t cursorCol = std::clamp<int64_t>(cursorColumn - leftColumn + textLeft, INT16_MIN, INT16_MAX);
    tui::Locate(cursorLine - topLine + textTop, int16_t(cursorCol));
    // "┤line:column├" and eight frame characters that cover digits a shorter figure no longer needs.
    // The column may be far wider than 16 bits, and eight do not cover what a column of nine
    // more digits leaves: the frame goes on as far as the widest figure reaches, short of the
    // horizontal scroll bar.
    constexpr size_t kWidestIndicator = 1 + 5 + 1 + 19 + 1;  // ┤65535:9223372036854775807├
    std::string indicator = "\xB4";
    indicator += tui::NumberToString(uint16_t(cursorLine + 1), 0);
    indicator += ':';
    indicator += std::to_string(cursorColumn + 1);
    indicator += '\xC3';
    const size_t room = size_t(std::max(visibleColumns - 20, 0));
    indicator.resize(std::max(indicator.size() + 8, std::min(kWidestIndicator, room)), '\xC4');
    tui::PrintAt(textTop + visibleLines, textLeft + 1, indicator);
}

int16_t ListViewer(int16_t& row, int16_t& column, int16_t height, int16_t width, const LineTable& lines,
                   int16_t textAttr) {
    const int16_t lower = 0, upper = int16_t(lines.size()) - 1;
    int16_t textTop = row + 1, textLeft = column + 2;
    const int16_t visibleLines = height - 2, visibleColumns = width - 4;
    const int16_t lastLine = std::max(lower, std::min<int16_t>(LastUsedLine(lines), upper - visibleLines));

    const int16_t verticalTrack = tui::DrawScrollBar(textTop, textLeft + visibleColumns + 1, visibleLines - 3, 0);
    const int16_t horizontalTrack = tui::DrawScrollBar(textTop + visibleLines, textLeft + visibleColumns - 19, 15, -1);
    const int16_t textZone = tui::AddMouseZone(textTop, textLeft, visibleLines, visibleColumns, 0);

    int16_t cursorLine = 0, topLine = 0;
    // Columns in 64 bits: a line of the file may be wider than any 16- or 32-bit count.
    int64_t cursorColumn = 0, leftColumn = 0;
    for (;;) {
        KeepInView(lower, lastLine, topLine, visibleLines, cursorLine);
        const int64_t lineEnd = int64_t(Entry(lines, cursorLine).width) + 1;
        // Up to column 256 on every line, as far as just after the end on longer ones.
        KeepInView(int64_t(0), std::max<int64_t>(255, lineEnd - 1), leftColumn, int64_t(visibleColumns), cursorColumn);
        int32_t percent = lastLine == 0 ? 0 : std::min<int32_t>(100, int32_t(cursorLine) * 100 / lastLine);
        tui::SetScrollThumb(verticalTrack, percent);
        tui::SetScrollThumb(horizontalTrack, int16_t(std::min<int64_t>(100, MulDiv(100, cursorColumn, lineEnd))));
        DrawListPage(textTop, textLeft, visibleLines, visibleColumns, lines, topLine, leftColumn, cursorLine,
                     cursorColumn, textAttr);
        tui::ShowCursor();

        const uint16_t pressed = tui::GetKey(-1);
        const bool fromMouse = tui::LastZoneHit != 0;
        const int16_t step = fromMouse ? 1 : 0;  // a scroll arrow moves the view along with the cursor
        switch (pressed) {
            case key::Esc:
                if (!fromMouse || tui::ClickInPlace != 0) {
                    tui::RemoveMouseZones(kViewerZones);
                    return cursorLine;
                }
                break;
            case key::Up: cursorLine--, topLine -= step; break;
            case key::Down: cursorLine++, topLine += step; break;
            case key::Right: cursorColumn++, leftColumn += step; break;
            case key::Left: cursorColumn--, leftColumn -= step; break;
            case key::PgUp: cursorLine -= visibleLines; break;
            case key::PgDn:
                cursorLine += visibleLines;
                topLine += visibleLines;
                break;
            case key::CtrlPgUp: cursorLine = 0; break;
            case key::CtrlPgDn: cursorLine = lastLine; break;
            case key::Home: cursorColumn = 0; break;
            case key::End:
                cursorColumn = lineEnd - 1;
                leftColumn = 0;
                break;
            default: {
                if (!fromMouse) {
                    tui::RemoveMouseZones(kViewerZones);
                    return cursorLine;
                }
                if (tui::DragWindow(row, column) != 0) {
                    textTop = row + 1;
                    textLeft = column + 2;
                    break;
                }
                const int16_t zone = tui::LastHitZone();
                if (zone == verticalTrack) {
                    cursorLine = tui::ScrollThumbPercent() * lastLine / 100;
                } else if (zone == horizontalTrack) {
                    cursorColumn = MulDiv(tui::ScrollThumbPercent(), lineEnd, 100);
                } else if (zone == textZone) {
                    int16_t mouseRow, mouseCol;
                    tui::MousePosition(mouseRow, mouseCol);
                    cursorLine = mouseRow - textTop + topLine;
                    cursorColumn = mouseCol - textLeft + leftColumn;
                }
            }
        }
    }
}

void ShowAddressList() {
    const LineTable lines = ReadLineTable();
    int16_t row = 1, column = 1;
    for (;;) {
        tui::OpenWindow(row, column, 24, 80, 0x31, 1, 0);
        tui::SetWindowTitle(2, "", 0x3F);
        ListViewer(row, column, 24, 80, lines, 0x30);
        tui::CloseWindow();
        if (tui::LastKey() == key::Esc) return;
    }
}

}  // namespace browse

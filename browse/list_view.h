// "Ansehen": the stored lines of the list file in a scrolling window, one
// file line per screen line, exactly as stored (quotes included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace browse {

// Lines 0 .. 600 of the list file: 85 whole addresses of seven lines and
// six lines of an 86th. A longer file shows its first 601 lines.
constexpr int16_t kLineTableSize = 601;

// Where the columns of a long line stand in its bytes: byte `byte` of the
// line starts at column `column` once the TABs before it are expanded.
struct ColumnMark {
    uint64_t byte = 0, column = 0;
};

// One entry of the line table. A short line is held whole. A longer one is
// kept only as its place in the file, its width and a bounded number of
// column marks; the columns in view are read from the file when they are
// drawn, so a line of any length costs little memory and each key little time.
struct ListLine {
    bool held = true;
    std::string text;     // the bytes of a line held whole
    uint64_t offset = 0;  // a line not held: where it starts in the list file
    uint64_t size = 0;    // its bytes, without the line end
    uint64_t width = 0;   // its columns once its TABs are expanded
    uint64_t stride = 0;  // a line not held: marks stand at bytes 0, stride, 2 × stride, …
    std::vector<ColumnMark> marks;

    ListLine& operator=(std::string_view bytes);  // a line held whole
};

// How the table keeps long lines: lines of more than heldBytes bytes are
// read when shown; their marks start firstStride bytes apart, and the
// distance doubles whenever a line would need more than maxMarks of them.
struct LineLimits {
    uint64_t heldBytes = 4096;
    uint64_t firstStride = 16 * 1024;
    size_t maxMarks = 2048;
};

// The line table. The list file stays open (file) while it has a line
// that is not held, and is closed with the table.
struct LineTable {
    explicit LineTable(size_t count = size_t(kLineTableSize));
    ~LineTable();
    LineTable(LineTable&& other) noexcept;
    LineTable& operator=(LineTable&& other) noexcept;
    LineTable(const LineTable&) = delete;
    LineTable& operator=(const LineTable&) = delete;

    size_t size() const { return lines.size(); }
    ListLine& operator[](size_t i) { return lines[i]; }
    const ListLine& operator[](size_t i) const { return lines[i]; }

    std::vector<ListLine> lines;
    int16_t file = -1;
};

// Reads the list file's lines into a fresh table, by the list file's line
// rule: a line ends at CR (and one LF right after it), the end-of-file mark
// 0x1A ends the file. A missing file goes to the error handler.
LineTable ReadLineTable(const LineLimits& limits = {});

// The text of columns first .. first + count - 1 of line after its TABs are
// expanded (8 columns apart); shorter when the line ends before them.
std::string ShownColumns(const LineTable& table, const ListLine& line, uint64_t first, size_t count);

void ShowAddressList();

// A read-only viewer over the table in the window at row, column (which a
// drag may change). Returns the final cursor line; LastKey tells how it ended.
int16_t ListViewer(int16_t& row, int16_t& column, int16_t height, int16_t width, const LineTable& lines,
                   int16_t textAttr);

// Index of the last non-empty entry + 1; -1 when every entry is empty.
int16_t LastUsedLine(const LineTable& lines);

// Clamps position to lower .. upper and moves first so that position is
// one of the visible positions from first on. Columns take the wide form.
void KeepInView(int16_t lower, int16_t upper, int16_t& first, int16_t visible, int16_t& position);
void KeepInView(int64_t lower, int64_t upper, int64_t& first, int64_t visible, int64_t& position);

void DrawListPage(int16_t textTop, int16_t textLeft, int16_t visibleLines, int16_t visibleColumns,
                  const LineTable& lines, int16_t topLine, int64_t leftColumn, int16_t cursorLine, int64_t cursorColumn,
                  int16_t textAttr);

}  // namespace browse

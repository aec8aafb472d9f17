// The list view's page on arbitrary list files. The first eight bytes pick
// how long lines are kept (held up to a few bytes, marks a few bytes apart,
// few of them, so that reading on demand and thinning the marks happen on
// small inputs), the first shown line and column and four keys or clicks;
// the rest is the file. Every line, its width and every page drawn must be
// what the list file's line reader and plain TAB expansion give; then the
// viewer runs the keys and clicks.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "browse/list_view.h"
#include "fuzz/list_file.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "platform/script_host.h"
#include "store/address.h"
#include "tui/toolkit.h"
#include "tui/utilities.h"
#include "tui/windows.h"

namespace {

constexpr size_t kHeader = 8;
constexpr int16_t kTop = 2, kLeft = 3, kLines = 22, kColumns = 76;
constexpr uint16_t kKeys[] = {key::Right, key::Left, key::End, key::Home,     key::Down,     key::Up,
                              key::PgDn,  key::PgUp, key::Esc, key::CtrlPgDn, key::CtrlPgUp, 0,
                              0,          0,         0,        key::Enter};

// Events 11 .. 14 are the mouse: the down arrow, the text, and each thumb
// dragged, every press and move on its own so that the program waits between them.
void Event(size_t event) {
    switch (event) {
        case 11: script::Click(22, 80); break;
        case 12: script::Click(10, 20); break;
        case 13:
            script::MousePress(3, 80);
            script::MouseMove(12, 80);
            script::MouseRelease(21, 80);
            break;
        case 14:
            script::MousePress(24, 61);
            script::MouseMove(24, 68);
            script::MouseRelease(24, 75);
            break;
        default: script::Key(kKeys[event]);
    }
}

// The table as the line reader fills it, each line TAB-expanded.
std::vector<std::string> ExpandedLines() {
    std::vector<std::string> lines(browse::kLineTableSize);
    store::AddressReader reader;
    reader.open();
    try {
        for (std::string& line : lines) {
            if (reader.atEnd()) break;
            reader.nextLine(line);
            line = tui::ExpandTabs(line, 8);
        }
    } catch (const pc::RunTimeError&) {
        std::abort();  // the reader never reads past the end it tested for
    }
    reader.close();
    return lines;
}

std::string Columns(const std::string& expanded, uint64_t first, size_t count) {
    return first >= expanded.size() ? std::string() : expanded.substr(size_t(first), count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    browse::LineLimits limits;
    limits.heldBytes = data[0] % 32;
    limits.firstStride = 1 + data[1] % 16;
    limits.maxMarks = 2 + data[2] % 6;
    const int16_t topLine = int16_t(data[3] % 32);
    const uint64_t leftColumn = uint64_t(data[4]) | uint64_t(data[5]) << 8;
    fuzz::WriteListFile(data + kHeader, size - kHeader);

    script::Start();
    tui::InitToolkit();
    tui::InitWindowStack();
    const std::vector<std::string> expected = ExpandedLines();
    browse::LineTable table = browse::ReadLineTable(limits);
    if (table.size() != expected.size()) std::abort();

    int16_t lastUsed = -1;
    for (size_t i = 0; i < expected.size(); ++i) {
        const browse::ListLine& line = table[i];
        const std::string& want = expected[i];
        if (line.width != want.size()) std::abort();
        if (line.size != 0) lastUsed = int16_t(i + 1);
        if (line.marks.size() > limits.maxMarks) std::abort();
        // From the start, from the chosen column, at each mark and just before the end.
        std::vector<uint64_t> firsts = {0, leftColumn, want.size() > 0 ? want.size() - 1 : 0};
        for (const browse::ColumnMark& mark : line.marks) {
            firsts.push_back(mark.column);
            firsts.push_back(mark.column + 1);
        }
        for (uint64_t first : firsts)
            for (size_t count : {size_t(1), size_t(kColumns)})
                if (browse::ShownColumns(table, line, first, count) != Columns(want, first, count)) std::abort();
    }
    if (browse::LastUsedLine(table) != lastUsed) std::abort();

    browse::DrawListPage(kTop, kLeft, kLines, kColumns, table, topLine, int64_t(leftColumn), topLine,
                         int64_t(leftColumn), 0x30);
    for (int16_t i = 0; i < kLines; ++i) {
        std::string field =
            Columns(expected[size_t(std::min<int>(topLine + i, browse::kLineTableSize - 1))], leftColumn, kColumns);
        if (topLine + i >= browse::kLineTableSize) field.clear();
        field.resize(kColumns, '\0');
        if (script::Text(kTop + i, kLeft, kColumns) != field) std::abort();
    }

    // The viewer with four keys or clicks; Esc leaves it, if no earlier key did.
    for (size_t k = 0; k < 4; ++k) Event((data[6 + k / 2] >> (k % 2 * 4)) % 16);
    script::Key(key::Esc);
    tui::OpenWindow(1, 1, 24, 80, 0x31, 1, 0);
    int16_t row = 1, column = 1;
    script::RunResult result = script::Run([&] { browse::ListViewer(row, column, 24, 80, table, 0x30); });
    if (result.outcome == script::RunEnd::Exited) std::abort();
    tui::CloseWindow();
    return 0;
}

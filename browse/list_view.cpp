#include "browse/list_view.h"

#include <algorithm>

#include "platform/keys.h"
#include "shell/error_handler.h"
#include "store/address.h"
#include "tui/controls.h"
#include "tui/input.h"
#include "tui/screen.h"
#include "tui/settings.h"
#include "tui/text.h"
#include "tui/utilities.h"
#include "tui/windows.h"

namespace browse {
namespace {

constexpr int16_t kTabWidth = 8;
constexpr int16_t kViewerZones = 7;  // two scroll bars of three zones, and the text area

const std::string& Entry(const LineTable& lines, int i) {
    static const std::string empty;
    return i >= 0 && size_t(i) < lines.size() ? lines[size_t(i)] : empty;
}

LineTable ReadListFile() {
    LineTable lines(kLineTableSize);
    store::AddressReader reader;
    if (shell::Guard([&] { reader.open(); }) != shell::Outcome::Done) return lines;
    shell::Guard([&] {
        for (size_t k = 0; k < lines.size() && !reader.atEnd(); ++k) reader.nextLine(lines[k]);
    });
    reader.close();
    return lines;
}

}  // namespace

int16_t LastUsedLine(const LineTable& lines) {
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (!lines[size_t(i)].empty()) return int16_t(i + 1);
    return -1;
}

void KeepInView(int16_t lower, int16_t upper, int16_t& first, int16_t visible, int16_t& position) {
    position = std::max(lower, std::min(position, upper));
    first = std::max<int16_t>(first, 0);
    if (position < first)
        first = position;
    else if (position - first >= visible - 1)
        first = int16_t(position - (visible - 1));
}

void DrawListPage(int16_t textTop, int16_t textLeft, int16_t visibleLines, int16_t visibleColumns,
                  const LineTable& lines, int16_t topLine, int16_t leftColumn, int16_t cursorLine,
                  int16_t cursorColumn, int16_t textAttr) {
    for (int i = topLine; i < topLine + visibleLines; ++i)
        tui::PrintField(int16_t(textTop + i - topLine), textLeft, tui::ExpandTabs(Entry(lines, i), kTabWidth),
                        int16_t(leftColumn + 1), visibleColumns, textAttr);
    tui::Locate(int16_t(cursorLine - topLine + textTop), int16_t(cursorColumn - leftColumn + textLeft));
    // "┤line:column├" and eight frame characters that cover digits a shorter figure no longer needs.
    std::string indicator = "\xB4" + tui::NumberToString(uint16_t(cursorLine + 1), 0) + ":" +
                            tui::NumberToString(uint16_t(cursorColumn + 1), 0) + "\xC3" + std::string(8, '\xC4');
    tui::PrintAt(int16_t(textTop + visibleLines), int16_t(textLeft + 1), indicator);
}

int16_t ListViewer(int16_t& row, int16_t& column, int16_t height, int16_t width, const LineTable& lines,
                   int16_t textAttr) {
    const int16_t lower = 0, upper = int16_t(lines.size()) - 1;
    int16_t textTop = int16_t(row + 1), textLeft = int16_t(column + 2);
    const int16_t visibleLines = int16_t(height - 2), visibleColumns = int16_t(width - 4);
    const int16_t lastLine = std::max(lower, std::min(LastUsedLine(lines), int16_t(upper - visibleLines)));

    const int16_t verticalTrack =
        tui::DrawScrollBar(textTop, int16_t(textLeft + visibleColumns + 1), int16_t(visibleLines - 3), 0);
    const int16_t horizontalTrack =
        tui::DrawScrollBar(int16_t(textTop + visibleLines), int16_t(textLeft + visibleColumns - 19), 15, -1);
    const int16_t textZone = tui::AddMouseZone(textTop, textLeft, visibleLines, visibleColumns, 0);

    int16_t cursorLine = 0, topLine = 0, cursorColumn = 0, leftColumn = 0;
    for (;;) {
        KeepInView(lower, lastLine, topLine, visibleLines, cursorLine);
        KeepInView(0, 255, leftColumn, visibleColumns, cursorColumn);
        const int16_t lineEnd = int16_t(tui::ExpandTabs(Entry(lines, cursorLine), kTabWidth).size() + 1);
        int32_t percent = lastLine == 0 ? 0 : std::min<int32_t>(100, int32_t(cursorLine) * 100 / lastLine);
        tui::SetScrollThumb(verticalTrack, int16_t(percent));
        tui::SetScrollThumb(horizontalTrack, int16_t(std::min(100, 100 * cursorColumn / lineEnd)));
        DrawListPage(textTop, textLeft, visibleLines, visibleColumns, lines, topLine, leftColumn, cursorLine,
                     cursorColumn, textAttr);
        tui::ShowCursor();

        const uint16_t key = tui::GetKey(-1);
        const bool fromMouse = tui::LastZoneHit != 0;
        const int16_t step = fromMouse ? 1 : 0;  // a scroll arrow moves the view along with the cursor
        switch (key) {
            case key::Esc:
                if (!fromMouse || tui::ClickInPlace != 0) {
                    tui::RemoveMouseZones(kViewerZones);
                    return cursorLine;
                }
                break;
            case key::Up: cursorLine--, topLine = int16_t(topLine - step); break;
            case key::Down: cursorLine++, topLine = int16_t(topLine + step); break;
            case key::Right: cursorColumn++, leftColumn = int16_t(leftColumn + step); break;
            case key::Left: cursorColumn--, leftColumn = int16_t(leftColumn - step); break;
            case key::PgUp: cursorLine = int16_t(cursorLine - visibleLines); break;
            case key::PgDn:
                cursorLine = int16_t(cursorLine + visibleLines);
                topLine = int16_t(topLine + visibleLines);
                break;
            case key::CtrlPgUp: cursorLine = 0; break;
            case key::CtrlPgDn: cursorLine = lastLine; break;
            case key::Home: cursorColumn = 0; break;
            case key::End:
                cursorColumn = int16_t(lineEnd - 1);
                leftColumn = 0;
                break;
            default: {
                if (!fromMouse) {
                    tui::RemoveMouseZones(kViewerZones);
                    return cursorLine;
                }
                if (tui::DragWindow(row, column) != 0) {
                    textTop = int16_t(row + 1);
                    textLeft = int16_t(column + 2);
                    break;
                }
                const int16_t zone = tui::LastHitZone();
                if (zone == verticalTrack) {
                    cursorLine = int16_t(int32_t(tui::ScrollThumbPercent()) * lastLine / 100);
                } else if (zone == horizontalTrack) {
                    cursorColumn = int16_t(tui::ScrollThumbPercent() * lineEnd / 100);
                } else if (zone == textZone) {
                    int16_t mouseRow, mouseCol;
                    tui::MousePosition(mouseRow, mouseCol);
                    cursorLine = int16_t(mouseRow - textTop + topLine);
                    cursorColumn = int16_t(mouseCol - textLeft + leftColumn);
                }
            }
        }
    }
}

void ShowAddressList() {
    const LineTable lines = ReadListFile();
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

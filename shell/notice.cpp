/*
 * Shows a message in a window of its own and blocks until input arrives; the window is closed
 * before the key goes back to the caller.
 */
#include "shell/notice.h"

#include "platform/pc.h"
#include "tui/input.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace shell {

uint16_t ShowNotice(std::initializer_list<std::string_view> lines) {
    constexpr int16_t kTop = 7, kLeft = 18, kHeight = 6, kWidth = 40, kFirstRow = 9;
    pc::Tone(600, 3);
    tui::OpenWindow(kTop, kLeft, kHeight, kWidth, 0x4B, 2, 0);
    tui::SetWindowTitle(2, "Fehler", 0x3F);
    int16_t row = kFirstRow;
    for (std::string_view line : lines) {
        // Half the line's length left of column 38: 10 characters start at column 33.
        const int16_t col = int16_t(kLeft + kWidth / 2 - int16_t(line.size()) / 2);
        tui::PrintAt(row++, col, line);
    }
    const uint16_t key = tui::GetKey(-1);
    tui::CloseWindow();
    return key;
}

}  // namespace shell

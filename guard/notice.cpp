/*
 * Sounds the tone, draws the message box and blocks until a key arrives, then takes the window
 * down and hands that key back.
 */
#include "guard/notice.h"

#include "platform/pc.h"
#include "tui/input.h"
#include "tui/text.h"
#include "tui/windows.h"

namespace guard {

uint16_t ShowNotice(int hertz, std::initializer_list<NoticeLine> lines) {
    constexpr int16_t kTop = 7, kLeft = 18, kHeight = 6, kWidth = 40;
    pc::Tone(hertz, 3);
    tui::OpenWindow(kTop, kLeft, kHeight, kWidth, 0x4B, 2, 0);
    tui::SetWindowTitle(2, "Fehler", 0x3F);
    for (const NoticeLine& line : lines) {
        // The frame leaves 38 columns inside, from 19 on: ten characters leave 28 free, so they
        // start at 19 + 14 = 33.
        const int col = line.col ? line.col : kLeft + 1 + (kWidth - 2 - int(line.text.size())) / 2;
        tui::PrintAt(line.row, col, line.text);
    }
    const uint16_t key = tui::GetKey(-1);
    tui::CloseWindow();
    return key;
}

}  // namespace guard

// Terminal output encoder: turns a frame of PC cells into the bytes that
// make an ANSI terminal show it, writing only what differs from what the
// terminal already shows. Pure: the caller writes the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/term_sequences.h"

namespace term {

// The PC colours in each ColorMode: the 16 ANSI colours, the nearest
// entries of the 256-colour cube and grey ramp, the exact VGA palette.

// The 256-colour index shown for each of the 16 PC colours in Cube256.
extern const std::array<uint8_t, 16> kCubeIndex;

// What the terminal is known to show at the top-left 80 x 25 cells.
struct TermScreen {
    std::array<uint16_t, pc::kCells> cells{};
    bool valid = false;      // false: contents unknown, repaint everything
    int row = -1, col = -1;  // terminal cursor, -1 = unknown
    int pen = -1;            // colours the terminal draws with, -1 = unknown:
                             // fg | bg << 4, plus 0x100 for blinking text
    int cursorVisible = -1;  // -1 unknown, 0 hidden, 1 shown
    int cursorStyle = -1;    // DECSCUSR value last sent, -1 unknown
    int blink = -1;          // Frame::blink the cells were drawn with, -1 = unknown
};

// A full block (0xDB) that does not blink is drawn as a blank in its
// foreground colour: fonts draw U+2588 a little short of the cell, so that
// an area of blocks shows lines between them.
//
// Appends to out the bytes that bring the terminal from shown to frame
// and updates shown. Appends nothing when nothing differs.
void RenderFrame(const pc::Frame& frame, TermScreen& shown, ColorMode mode, std::string& out);

// The notice shown instead of the screen while the terminal is smaller than
// 80 x 25, and its way out (Esc), as UTF-8 lines for a terminal of width x
// height: the whole text where it fits, wrapped at blanks, else a shorter
// form; no line is wider than the terminal, no word is cut, and where not
// even the shortest form fits nothing is shown.
std::vector<std::string> SmallTerminalNotice(int width, int height);
// The bytes that clear the terminal and show the notice.
void RenderSmallTerminalNotice(int width, int height, std::string& out);

}  // namespace term

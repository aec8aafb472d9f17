// The kit's picture in a terminal without a display: scaled into the
// terminal with half-block cells (two picture rows per cell, upper in the
// foreground colour, lower in the background), 24-bit colours where the
// terminal has them, else the 16 standard ones. Only changed cells are
// written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace termview {

// What the terminal is known to show.
struct Shown {
    int columns = 0, rows = 0;
    bool trueColor = false;
    bool valid = false;             // false: unknown, write every cell
    std::vector<uint32_t> upper, lower;  // per cell: 0xRRGGBB, or a colour number in 16-colour mode
    std::vector<uint8_t> pixels;         // the picture they were sampled from
};

// Where the picture lands: 4:3, as large as the terminal allows, centred.
struct Placement {
    int left, top;       // first cell
    int width, height;   // in cells; the picture has width x 2 * height samples
};
Placement PlacePicture(int columns, int rows);

// Appends to out the bytes that bring the terminal from shown to the
// picture and updates shown; nothing when nothing differs.
void RenderPicture(const gfx::Pixels& pixels, const gfx::Palette& palette, int columns, int rows, bool trueColor,
                   Shown& shown, std::string& out);

// Starts the terminal host with this presenter and paces the kit's steps
// at 60 a second, so animations run at the speed they have in a window.
void Start(const char* programName);

}  // namespace termview

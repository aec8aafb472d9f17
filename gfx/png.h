// The kit's picture as an indexed PNG: 640 x 480, 4 bits per pixel, the
// 16 colours as its palette, so the file keeps the colour numbers.
#pragma once

#include <array>
#include <string>

#include "gfx/gfx.h"

namespace gfx {

bool WritePng(const std::string& path, const Pixels& pixels, const Palette& palette);
// The colour numbers of a 640 x 480 indexed PNG; false for anything else.
bool ReadPng(const std::string& path, Pixels& pixels);

}  // namespace gfx

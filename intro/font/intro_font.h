// The intro font: a stroke font in the kit's layout (gfx/stroke_font.h),
// registered as font 30 before the title is drawn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace intro {

extern const uint8_t kIntroFont[];
extern const size_t kIntroFontSize;
// The Hershey fonts' acknowledgement travels with their data.
extern const char kIntroFontAcknowledgement[];

}  // namespace intro

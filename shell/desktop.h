// The desktop of addrman: the blue screen, the title line at the top and
// the information line at the bottom (drive, free disk space, free memory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// The bottom line's text, built once by PaintDesktop; "^" switches between
// the normal and the highlighted colours.
inline std::string InfoText;

void PaintDesktop();  // clears and paints the screen, builds InfoText, writes the title line
void ShowInfoLine();  // rewrites the bottom line from InfoText

// A number in a picture: literal text around one field of "#" and ",";
// digits right-aligned, commas between groups of three when the field has
// one; a number too long for its field is written whole after a "%".
std::string FormatPicture(std::string_view picture, int64_t value);

}  // namespace shell

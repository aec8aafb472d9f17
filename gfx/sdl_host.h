// The window host: splash on a display, through SDL2.
//
// A window of 640 x 480 scaled by a whole number with nearest-neighbour
// pixels; every step the kit presents becomes one frame, paced by vsync (or
// by the display's rate where vsync is missing), so scrolling moves one
// row per frame. Keys typed into the window reach the PC core's keyboard
// queue. Closing the window ends the program.
#pragma once

namespace sdlhost {

// Opens the window and installs the host when a display is available
// (DISPLAY or WAYLAND_DISPLAY set and the video system starts); false
// otherwise, with nothing changed.
bool Start(const char* programName);

}  // namespace sdlhost

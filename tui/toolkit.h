// The start of the toolkit: the first calls of a program that uses it.
// Rows and columns count from 1.
#pragma once

#include <cstdint>

namespace tui {

// First toolkit call of the program: page start 0, video segment from the
// video mode, the mouse layer started, Insert on, blinking off.
int16_t InitToolkit();
// Checks that the text memory holds one full screen (4000 bytes) and creates
// the empty window stack; -1. Too little memory is fatal: the message on a
// white-on-red screen and exit code 1.
int16_t InitWindowStack();

}  // namespace tui

// The terminal host: runs the PC core in the user's terminal.
//
// Raw mode on the alternate screen, the 80 x 25 cells at the top-left,
// xterm mouse reporting, and the terminal given back on every way out:
// normal exit, a fatal signal (restored, then re-raised) and Ctrl+Z.
#pragma once

#include <cstddef>

#include "platform/term_output.h"

namespace term {

// Installs the terminal host. Without a terminal (standard input or output
// redirected, TERM unset or dumb, or a terminal without cursor addressing)
// it says so in one line and exits with 2.
// A program that shows something other than the text screen (the title
// sequence's graphics) passes its own present function; it draws with
// WriteToTerminal and repaints everything when RepaintNeeded says so.
void StartTerminalHost(const char* programName, void (*present)() = nullptr);

// For such a present function:
void WriteToTerminal(const char* bytes, size_t size);
void TerminalSize(int& columns, int& rows);
ColorMode TerminalColorMode();  // how the colours are written, chosen at start-up
// True once after the terminal was resized or resumed: what it shows is unknown.
bool RepaintNeeded();

}  // namespace term

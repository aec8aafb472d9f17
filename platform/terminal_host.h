// The terminal host: runs the PC core in the user's terminal.
//
// Raw mode on the alternate screen, the 80 x 25 cells at the top-left,
// xterm mouse reporting, and the terminal given back on every way out:
// normal exit, a fatal signal (restored, then re-raised) and Ctrl+Z.
#pragma once

#include <cstddef>

#include "platform/term_facts.h"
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
// What is known of the terminal now: colours chosen at start-up, its size
// (read again on a resize), its answers.
const TerminalFacts& Facts();
// Asks the terminal whether it draws pixels: the primary device attributes
// (attribute 4: sixel graphics), and only where it answered in time without
// sixels the kitty graphics query, closed by the attributes again: a reply
// that came too late would be taken for keys. Keys typed meanwhile go to
// the keyboard. The answers land in Facts().
void AskGraphics();
// True once after the terminal was resized or resumed: what it shows is unknown.
bool RepaintNeeded();

}  // namespace term

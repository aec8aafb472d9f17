// The terminal host: runs the PC core in the user's terminal.
//
// Raw mode on the alternate screen, the 80 x 25 cells at the top-left,
// xterm mouse reporting, and the terminal given back on every way out:
// normal exit, a fatal signal (restored, then re-raised) and Ctrl+Z.
#pragma once

namespace term {

// Installs the terminal host. Without a terminal (standard input or output
// redirected, TERM unset or dumb) it says so in one line and exits with 2.
void StartTerminalHost(const char* programName);

}  // namespace term

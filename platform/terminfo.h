// What the terminal host needs to know about the terminal, from its
// terminfo entry (through libtinfo) and from what the terminal emulator
// puts into the environment; and the choices made from that, pure.
#pragma once

#include <cstdint>
#include <string>

#include "platform/term_output.h"

namespace term {

// The facts of one terminfo entry.
struct TerminfoEntry {
    bool found = false;             // the entry was found and read
    bool mouse = false;             // key_mouse: the terminal reports mouse events
    int colours = 0;                // max_colors; 0 where unknown or none
    bool directColour = false;      // 24-bit colours: flag RGB or Tc, or colours >= 2^24
    bool cursorAddressing = false;  // cursor_address: the screen can be drawn at all
    // carriage_return and clr_eol, their padding left out; empty where the
    // entry has none (a line can then not be written over).
    std::string carriageReturn{};
    std::string clearToLineEnd{};
};

// Reads the entry of term (TERM's value; nullptr or empty: none) as the
// terminal on fd. Never fails: an unknown name, a missing or corrupt
// database give an entry not found.
TerminfoEntry ReadTerminfoEntry(const char* term, int fd);

// What the environment tells beyond the entry.
struct TerminalEnvironment {
    std::string term;       // TERM
    std::string colorTerm;  // COLORTERM
    // Set by an emulator that shows 256 colours whatever TERM says
    // (VTE_VERSION, KONSOLE_VERSION, XTERM_VERSION, KITTY_WINDOW_ID,
    // ALACRITTY_*, TMUX, TERM_PROGRAM of a known emulator).
    bool emulator256 = false;
    bool linuxConsole = false;  // the output is a virtual console (or TERM=linux)
    // The terminal may be a window of GNU screen: STY, or a TERM of its
    // name (over ssh STY does not arrive). tmux's TERM is often screen as
    // well, and TMUX tells nothing: screen started in tmux has it too.
    bool maybeGnuScreen = false;
    // STY names a screen session that still runs here: a tmux started in it
    // may be in it still, and answers the device attributes for itself.
    bool screenSessionRunning = false;
};

// The environment of this process, for the terminal on fd.
TerminalEnvironment ReadTerminalEnvironment(int fd);

// The best way to show the 16 VGA colours: 24-bit where the terminal says
// it has them, the nearest entries of the 256-colour cube where it has 256,
// the 16 ANSI colours (the console's palette set to VGA) else.
// answered: the terminal has answered the secondary device attributes
// query. Over ssh no emulator's variable arrives, and TERM=xterm with its
// 8 colours would leave a real xterm with the 16 ANSI colours, which the
// user's theme repaints; an answer shows an emulator is there, and every
// xterm-like emulator of today has the cube. It counts only for TERM of
// the xterm family whose entry has colours, never for the Linux console.
ColorMode ChooseColorMode(const TerminfoEntry& facts, const TerminalEnvironment& environment, bool answered = false);

// Whether to ask for the secondary device attributes: only where an
// answer would change the colours or the mouse.
bool AskDeviceAttributes(const TerminfoEntry& facts, const TerminalEnvironment& environment);

// GNU screen before 5.0 holds a lone Esc back while the window has mouse
// reports on (1000, 1002 or 1003; each of the program's needs one): it waits
// for the report that may follow, with no timeout, and the next key sends
// both, so that every Esc takes two. Only SGR coordinates (1006) or
// bracketed paste alone pass Esc at once, and report nothing. Where the
// terminal may be screen, mouse reports wait for the device attributes:
// screen answers as type 83 with its version (40900 for 4.9.0).
bool MouseReportsWaitForAnswer(const TerminalEnvironment& environment);
bool HoldsBackLoneEsc(int deviceType, int deviceVersion);
// Whether the mouse reports that waited may be asked for after the answer:
// not from screen before 5.0, nor from tmux (type 84) while a screen
// session STY names runs, since tmux passes them on to the terminal it is
// in, which may be that screen, holding every Esc back from tmux.
bool MouseReportsAfterAnswer(const TerminalEnvironment& environment, int deviceType, int deviceVersion);

// Whether to ask for mouse reports: the entry says; without an entry, a
// known family name.
bool ChooseMouse(const TerminfoEntry& facts, const std::string& term);

// Whether the screen can be shown at all: a terminal without cursor
// addressing (dumb) cannot.
bool CanShowScreen(const TerminfoEntry& facts, const std::string& term);

// The Linux console's palette set to the 16 VGA colours (ESC ] P n rrggbb),
// and the bytes that give back saved (16 x r, g, b as GIO_CMAP reads it).
// Without saved (the palette could not be read: no console, or one reached
// where it cannot be asked) the restore is empty, and the caller sets
// nothing either: ESC ] R would replace the user's own palette with the
// console's default. Each ends with ST so that a terminal that is no
// console, yet named linux, ends the unknown string there.
std::string LinuxPaletteSet();
std::string LinuxPaletteRestore(const uint8_t* saved);

}  // namespace term

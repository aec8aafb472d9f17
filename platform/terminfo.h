// The little the terminal host needs to know from the terminal description.
#pragma once

namespace term {

// True when the terminal named by term reports mouse events: its terminfo
// entry has the key_mouse capability; without an entry, a known name.
bool TerminalHasMouse(const char* term);

}  // namespace term

// addrman's handler for run-time errors, the one guard::Guard asks.
//
// It answers for the error's number: printer not ready (27, 57) — tell the
// user, then run the statement again from its start (Esc in the message
// gives up instead); list file missing when it is to be read (53) — tell
// the user and end the program; the list file cannot be read or written
// (61, 70 to 76, 80 to 86: full, no permission, not ready, read error, no
// regular file, changed or read by another program meanwhile, read-only,
// write error, locked by another program, addresses behind its end mark,
// directory write-protected) — tell the user what is wrong, and for a save
// that nothing was saved, and go on; anything else — go on silently with
// the next statement.
#pragma once

namespace shell {

void InstallErrorHandler();

}  // namespace shell

// The program-wide handler for run-time errors, and the one way every
// fallible statement is run.
//
//   shell::Guard([&] { reader.open(); });
//
// A run-time error raised inside goes to the handler, which answers for
// its number: printer not ready (27, 57) — tell the user, then run the
// statement again from its start (Esc in the message gives up instead);
// list file missing when it is to be read (53) — tell the user and end the
// program; the list file cannot be read or written (61, 70 to 76, 80 to
// 86: full, no permission, not ready, read error, no regular file, changed
// or read by another program meanwhile, read-only, write error, locked by
// another program, addresses behind its end mark, directory write-protected)
// — tell the user what is wrong, and for a save that nothing was saved, and go on;
// anything else — go on silently with the next statement.
#pragma once

#include "platform/errors.h"

namespace shell {

enum class Outcome {
    Done,       // the statement ran to its end
    Skipped,    // it failed; the program goes on with the next statement
    Abandoned,  // the user gave up on the printer: the print-out stops
};

void InstallErrorHandler();

// What the handler answers for a run-time error; it shows any message.
enum class Resume { Retry, Continue, Abandon, NotInstalled };
Resume HandleRunTimeError(const pc::RunTimeError& error);

// Runs statement under the handler. Before InstallErrorHandler an error
// is not trapped. (A template: searches run it for every record.)
template <typename Statement>
Outcome Guard(Statement&& statement) {
    for (;;) {
        try {
            statement();
            return Outcome::Done;
        } catch (const pc::RunTimeError& error) {
            switch (HandleRunTimeError(error)) {
                case Resume::Retry: continue;
                case Resume::Continue: return Outcome::Skipped;
                case Resume::Abandon: return Outcome::Abandoned;
                case Resume::NotInstalled: throw;
            }
        }
    }
}

}  // namespace shell

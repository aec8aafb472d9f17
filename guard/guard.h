// The one way every fallible statement is run:
//
//   guard::Guard([&] { reader.open(); });
//
// A run-time error raised inside goes to the program-wide handler, which
// answers whether the statement runs again from its start, the program
// goes on with the next statement, or the user gave up. The program
// installs its handler at start-up (addrman's: shell/error_handler.h);
// before that an error is not trapped.
#pragma once

#include "platform/errors.h"

namespace guard {

enum class Outcome {
    Done,       // the statement ran to its end
    Skipped,    // it failed; the program goes on with the next statement
    Abandoned,  // the user gave up on the printer: the print-out stops
};

// What the handler answers for a run-time error; it shows any message.
enum class Resume { Retry, Continue, Abandon, NotInstalled };
using Handler = Resume (*)(const pc::RunTimeError& error);

void InstallHandler(Handler handler);  // nullptr: errors are not trapped again
// The installed handler's answer; NotInstalled without one.
Resume HandleRunTimeError(const pc::RunTimeError& error);

// Runs statement under the handler. (A template: searches run it for
// every record.)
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

}  // namespace guard

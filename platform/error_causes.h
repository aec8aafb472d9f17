// What each run-time error number means, in the words of both programs:
// addrman's line in its "Fehler" window and korventa's cause in English
// and German. A new number in errors.h gets its entry here, and nowhere
// else needs words for it.
#pragma once

#include <cstdint>
#include <span>

namespace pc {

struct Words {
    const char* english;  // UTF-8
    const char* german;   // UTF-8
};

struct ErrorCause {
    int16_t number;
    // addrman: what is wrong with the list file, in code page 437; nullptr
    // where the error is not the file's (the handler goes on silently).
    const char* listTrouble;
    // korventa: the cause after the file's name.
    Words cause;
    // korventa, reading only: where a missing file has its own hint.
    Words whileReading = {nullptr, nullptr};
    // Changed, read or locked by someone else: another try may well work.
    bool passing = false;
};

std::span<const ErrorCause> ErrorCauses();

// The entry of `number`; nullptr for a number of no entry.
const ErrorCause* CauseOf(int16_t number);

}  // namespace pc

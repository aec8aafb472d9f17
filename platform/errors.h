// Run-time errors raised by the device and file services.
//
// A service that fails throws RunTimeError with the number the program's
// error handler dispatches on; the handler decides whether the failing
// statement is repeated, skipped, or the program ends.
#pragma once

#include <cstdint>

namespace pc {

enum ErrorNumber : int16_t {
    DeviceTimeout = 24,  // printer reported only its time-out bit
    OutOfPaper = 27,     // printer status 0x20
    FileNotFound = 53,   // list file opened for reading does not exist
    DeviceIoError = 57,  // printer status 0x08 (also: no printer reachable)
    WriteFailed = 61,    // a record could not be written whole; nothing of it was kept
    InputPastEnd = 62,   // read past the end of a file
};

struct RunTimeError {
    int16_t number;
};

}  // namespace pc

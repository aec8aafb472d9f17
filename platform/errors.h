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
    BadFileNumber = 52,  // a file handle that is not open (in that mode)
    FileNotFound = 53,   // list file opened for reading does not exist
    DeviceIoError = 57,  // printer status 0x08 (also: no printer reachable)
    WriteFailed = 61,    // a record could not be written whole; nothing of it was kept
    InputPastEnd = 62,   // read past the end of a file
    TooManyFiles = 67,   // the table of open files is full
    PathFileAccessError = 75,  // the file exists but cannot be opened as one
    FileChanged = 80,    // the list file changed on disk since the record was read: nothing written
};

struct RunTimeError {
    int16_t number;
};

}  // namespace pc

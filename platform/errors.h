// Run-time errors raised by the device and file services.
//
// A service that fails throws RunTimeError with the number the program's
// error handler dispatches on; the handler decides whether the failing
// statement is repeated, skipped, or the program ends.
//
// The numbers follow the DOS run-time errors where DOS has one for the
// cause (61, 70 to 76); 80 and up are this system's own. A disk error never
// carries a printer's number (24, 27, 57): the handler would ask for a
// printer to be switched on.
#pragma once

#include <cstdint>

namespace pc {

enum ErrorNumber : int16_t {
    DeviceTimeout = 24,        // printer reported only its time-out bit
    OutOfPaper = 27,           // printer status 0x20
    BadFileNumber = 52,        // a file handle that is not open (in that mode)
    FileNotFound = 53,         // list file opened for reading does not exist
    DeviceIoError = 57,        // printer status 0x08 (also: no printer reachable)
    DiskFull = 61,             // no room for the bytes: full disk, quota or the file-size limit
    InputPastEnd = 62,         // read past the end of a file
    TooManyFiles = 67,         // the table of open files is full
    PermissionDenied = 70,     // the user may not read or write the file or its directory
    DiskNotReady = 71,         // the medium or the network file system is gone
    DiskMediaError = 72,       // the file could not be read
    PathFileAccessError = 75,  // not a regular file: a directory, FIFO, device or a link to nothing
    PathNotFound = 76,         // the directory of a file to be written does not exist
    FileChanged = 80,          // the list file changed on disk since the record was read: nothing written
    FileInUse = 81,            // another program reads the file, so it cannot be changed in place now
    ReadOnlyFile = 82,         // the file has no write permission bit, or its file system is read-only
    DiskWriteError = 83,       // writing, syncing or cutting the file failed otherwise
    FileLocked = 84,           // another program holds the file's lock far longer than a save takes
    DataBehindEndMark = 85,    // an end-of-file mark with addresses behind it: appending there would destroy them
    DirectoryReadOnly = 86,    // the directory takes no new file (the journal of a change in place)
    ValueTooLong = 87,         // a list value longer than a reader takes: read cut, so it cannot be written back
};

struct RunTimeError {
    int16_t number;
    // Raised while saving: the change was not kept, the file is as before.
    bool saving = false;
    // The errno the system reported for it; 0 where there was none.
    int systemError = 0;
    // FileInUse, FileLocked: the process holding the lock, where it could
    // be found; 0 where not.
    int32_t lockHolder = 0;
};

}  // namespace pc

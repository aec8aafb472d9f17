// DOS text-file services: numbered handles over a small table of open files.
//
// A file opened for input is a snapshot: the reader gets exactly the bytes
// the file had when it was opened, never a record another process is just
// appending or changing. A file opened for append is locked against other
// appenders and readers until it is closed; a record is written whole or
// not at all.
//
// Locks are flock locks on the directory that holds the file's name, taken
// while a file is opened and for as long as an append handle is open; for a
// symbolic link, on the directory of the file it leads to, which is also
// where its journal and hidden files are. An input handle also holds a
// shared lock on the file itself until it is closed, so that bytes it may
// still read are never changed in place under it (see ReplaceBytes). A lock
// held elsewhere is waited for through the core's idle path, at most 15 s
// (without a host: as long as it takes), then FileLocked is raised. The
// table is not meant for use from several threads.
//
// The file is always the same file: a change is written into it in place,
// so its links, owner and mode stay as they are. A change in place is
// covered by a journal beside the file's name (".NAME.journal") holding the
// bytes it overwrites; whoever opens the file next, after a crash, puts them
// back first (a journal that belongs neither to the user nor to the file's
// owner, or that is no regular file, is none of ours and is left alone).
// Hidden files ".NAME.<pid>-<n>.tmp" that a writer killed halfway
// left behind (a new file not yet linked to its name, or the copy an
// earlier way of rewriting renamed over the file) are removed by the next
// writer once their own writer is gone.
//
// Write permission is the file's mode: a file without any write bit is
// refused (ReadOnlyFile) also for root, as DOS refuses a read-only file.
// In a directory anyone may write to and that has the sticky bit (/tmp),
// a symbolic link is followed only when it belongs to the user or to the
// directory's owner, and a regular file is written only when it belongs to
// one of them, as the kernel's protected links and files settings have it.
//
// Every failure raises RunTimeError (platform/errors.h); those of the
// functions that write carry `saving`. A file-size limit makes writes fail
// (DiskFull) instead of ending the program: the services ignore SIGXFSZ.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pc {

// Opens for reading. A missing file (or path) raises FileNotFound; a file
// that exists but is not a regular file raises PathFileAccessError, and is
// not even opened (a FIFO would block, a device never end).
int16_t OpenForInput(const std::string& path);

// Raw bytes from the current position; 0 at the end of the snapshot.
// A read error raises DiskMediaError.
size_t ReadBytes(int16_t handle, uint8_t* buffer, size_t count);

// Moves the read position of an input handle; a position past the end of
// the snapshot stands at its end. For readers that come back to a place.
void SeekInput(int16_t handle, uint64_t position);

// Size of the snapshot an input handle reads; 0 for an unknown handle.
uint64_t InputSize(int16_t handle);

// DOS's end-of-file mark, and how close to the end of a file it must
// stand for DOS to append in its place.
inline constexpr uint8_t kEndOfFileMark = 0x1A;
inline constexpr uint64_t kAppendWindow = 256;

// Opens for appending. Writing starts at the first 0x1A among the last 256
// bytes of the file, or at its end, unless SetAppendPosition says
// otherwise. A missing file is made by the first WriteWhole: written under
// a hidden name (".NAME.<pid>-<n>.tmp") and then linked to its own, so that it
// appears with its bytes or not at all.
int16_t OpenForAppend(const std::string& path);

// Moves the append position of an append handle to offset (at most the
// file's length): the next WriteWhole replaces everything from there on.
// Where that reaches further back than the last 256 bytes, readers might
// still read those bytes from the disk: FileInUse while one is open.
void SetAppendPosition(int16_t handle, uint64_t offset);

// Writes the bytes at the append position in one piece and syncs them (and
// the directory when the file was just created); the file then ends right
// after them. On failure the file is put back as it was and the error of
// the cause is raised (DiskFull, DiskWriteError …).
void WriteWhole(int16_t handle, std::string_view bytes);

// Closes and releases the locks; an unknown handle is ignored.
void CloseFile(int16_t handle);

// Rewrites the file with `replacement` in place of the `expected.size()`
// bytes at offset; every other byte stays as it is, and with offset 0 and
// the whole old content as `expected` this rewrites the whole file. The
// file itself is written, behind the journal, under the directory lock that
// appends take, so a crash or a full disk leaves the old content or the new
// one, never a mix, and no append gets lost. The caller's own input handles
// on the file must be closed first.
// When the file is no longer fileSize bytes long or no longer holds
// `expected` at offset, nothing is written and FileChanged is raised;
// FileInUse while another input handle is open; any other failure raises
// the error of its cause with the old content as it was.
// beforeChange runs once every check has passed and the journal is
// written, under the lock, just before the file is (a caller's backup of
// the old content, so that a change that cannot even be begun leaves the
// old backup): what it raises ends the change with the file untouched.
void ReplaceBytes(const std::string& path, uint64_t fileSize, uint64_t offset, std::string_view expected,
                  std::string_view replacement, const std::function<void()>& beforeChange = {});

// The error number (platform/errors.h) for an errno that a call of the
// file-system table (platform/file_calls.h) reported, for a caller that
// writes a file of its own through it.
int16_t ErrorForSystemError(int error, bool writing);

// The process, other than this one, that holds a flock lock on fd's file
// (from /proc/locks); 0 where none is found.
int32_t LockHolder(int fd);

// While it lives, a request to end the program (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGTSTP) waits: a write that must be whole (a record, a backup)
// is done first, so no half of it is left behind.
struct TerminationSignalsBlocked {
    sigset_t previous;
    TerminationSignalsBlocked();
    ~TerminationSignalsBlocked();
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;
};

}  // namespace pc

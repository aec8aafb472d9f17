// DOS text-file services: numbered handles over a small table of open files.
//
// A file opened for input is a snapshot: the reader gets exactly the bytes
// the file had when it was opened, never a record another process is just
// appending. A file opened for append is locked against other appenders
// and readers until it is closed; a record is written whole or not at all.
//
// Locks are flock locks on the directory that holds the file, so they also
// hold for a file that is rewritten by renaming a new one over it.
// The table is not meant for use from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Opens for reading. A missing file (or path) raises FileNotFound; a file
// that exists but cannot be read as a file raises PathFileAccessError.
int16_t OpenForInput(const std::string& path);

// Raw bytes from the current position; 0 at the end of the snapshot.
// A read error raises DeviceIoError.
size_t ReadBytes(int16_t handle, uint8_t* buffer, size_t count);

// Moves the read position of an input handle; a position past the end of
// the snapshot stands at its end. For readers that come back to a place.
void SeekInput(int16_t handle, uint64_t position);

// Opens for appending, creating the file when missing. Writing starts at the
// first 0x1A among the last 256 bytes of the file, or at its end. Any
// failure raises WriteFailed (nothing can be saved).
int16_t OpenForAppend(const std::string& path);

// Writes the bytes at the append position in one piece; the file then ends
// right after them. On failure the file is put back as it was and
// WriteFailed is raised.
void WriteWhole(int16_t handle, std::string_view bytes);

// Closes and releases the lock; an unknown handle is ignored. A file that
// OpenForAppend created and that never received a byte is removed again.
void CloseFile(int16_t handle);

// Test only: the next WriteWhole writes just bytesWritten bytes for real and
// then fails as if the system had reported errno `error`. One-shot.
void InjectWriteFault(size_t bytesWritten, int error);

// Size of the snapshot an input handle reads; 0 for an unknown handle.
uint64_t InputSize(int16_t handle);

// Rewrites the file with `replacement` in place of the `expected.size()`
// bytes at offset; every other byte is copied unchanged. The new file is
// written beside the old one, synced and renamed over it, all under the
// directory lock that appends take, so a crash or a full disk leaves the
// old file or the new one, never a mix, and no append gets lost.
// When the file is no longer fileSize bytes long or no longer holds
// `expected` at offset, nothing is written and FileChanged is raised; any
// other failure raises WriteFailed with the old file as it was.
void ReplaceBytes(const std::string& path, uint64_t fileSize, uint64_t offset, std::string_view expected,
                  std::string_view replacement);

// The steps of ReplaceBytes, for fault injection.
enum class ReplaceStep { CreateTemp, WriteTemp, SyncTemp, Rename, SyncDirectory };

// Test only: the next ReplaceBytes fails at `step` as if the system had
// reported errno `error` (WriteTemp: after half the bytes). A negative
// error ends the process there with exit code 99 instead, as a crash
// would (for a forked child). One-shot.
void InjectReplaceFault(ReplaceStep step, int error);

}  // namespace pc

/*
 * Binds each entry of the call table to its system or C library function and holds one
 * process-wide pointer to the table in use, which Fs() follows and UseFileCalls() redirects.
 */
#include "platform/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace pc {

namespace {

// Entries are matched to the FileCalls members by position alone: close, dup and fsync share one
// signature, so swapping them would still compile.
const FileCalls kSystem = {
    [](int dirFd, const char* path, int flags, mode_t mode) { return ::openat(dirFd, path, flags, mode); },
    [](int fd) { return ::close(fd); },
    [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); },
    [](int fd, void* buffer, size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); },
    [](int fd, const void* bytes, size_t count, off_t offset) { return ::pwrite(fd, bytes, count, offset); },
    [](int fd) { return ::fsync(fd); },
    [](int fd, off_t length) { return ::ftruncate(fd, length); },
    [](int fd, struct stat* st) { return ::fstat(fd, st); },
    [](int dirFd, const char* path, struct stat* st, int flags) { return ::fstatat(dirFd, path, st, flags); },
    [](int fd, int operation) { return ::flock(fd, operation); },
    [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
    [](int fromDirFd, const char* from, int toDirFd, const char* to, int flags) {
        // Fails with EEXIST when the new name is taken, whereas renameat below replaces an
        // existing target.
        return ::linkat(fromDirFd, from, toDirFd, to, flags);
    },
    [](int dirFd, const char* path, int flags) { return ::unlinkat(dirFd, path, flags); },
    [](int fromDirFd, const char* from, int toDirFd, const char* to) {
        return ::renameat(fromDirFd, from, toDirFd, to);
    },
    [](int dirFd, const char* path, char* buffer, size_t size) { return ::readlinkat(dirFd, path, buffer, size); },
    [](int fd) { return ::fdopendir(fd); },
    [](DIR* dir) { return ::readdir(dir); },
    [](DIR* dir) { return ::closedir(dir); },
};

// Never null, so Fs() dereferences it unchecked.
const FileCalls* current = &kSystem;

}  // namespace

// Ignores an installed table, so a replacement can forward to it without calling itself.
const FileCalls& SystemFileCalls() { return kSystem; }

const FileCalls& Fs() { return *current; }

// Only the address is stored, so the table must outlive its use.
void UseFileCalls(const FileCalls* calls) { current = calls ? calls : &kSystem; }

}  // namespace pc

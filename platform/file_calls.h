// The file-system calls of the file services, as one table of plain
// functions. The services (and korventa's backup of the list) call nothing
// else on the file system, so a test can install its own table to fail any
// call, end the process at any call, or record the order of calls (which
// data was synced before what).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace pc {

struct FileCalls {
    int (*openat)(int dirFd, const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    int (*dup)(int fd);  // close-on-exec
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* bytes, size_t count, off_t offset);
    int (*fsync)(int fd);
    int (*ftruncate)(int fd, off_t length);
    int (*fstat)(int fd, struct stat* st);
    int (*fstatat)(int dirFd, const char* path, struct stat* st, int flags);
    int (*flock)(int fd, int operation);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*linkat)(int fromDirFd, const char* from, int toDirFd, const char* to, int flags);
    int (*unlinkat)(int dirFd, const char* path, int flags);
    int (*renameat)(int fromDirFd, const char* from, int toDirFd, const char* to);
    ssize_t (*readlinkat)(int dirFd, const char* path, char* buffer, size_t size);
    DIR* (*fdopendir)(int fd);
    struct dirent* (*readdir)(DIR* dir);
    int (*closedir)(DIR* dir);
};

// The table that calls the system.
const FileCalls& SystemFileCalls();

// The table in use: the system's unless a test installed another.
const FileCalls& Fs();

// Installs calls (kept by reference; nullptr: the system's again).
void UseFileCalls(const FileCalls* calls);

}  // namespace pc

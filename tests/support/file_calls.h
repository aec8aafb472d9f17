// A table of file-system calls for tests (platform/file_calls.h): it
// counts the calls, records each as "call file" (pwrite liste.dat, fsync .),
// and can fail the N-th call with an errno, or end the process right
// before it as a crash would, or as a power cut would: then what was not
// synced is lost too (power_cut.h).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_calls.h"
#include "tests/support/power_cut.h"
#include "tests/support/processes.h"

namespace testing_support {

inline constexpr int kCrashed = 99;  // exit code of a process ended at a call

struct FileCallLog {
    long count = 0;   // calls counted so far
    long failAt = 0;  // the call that fails (1-based); 0: none
    int error = EIO;
    bool crash = false;      // _exit(kCrashed) instead of making that call
    bool powerCut = false;   // and the disk keeps only what was synced
    std::string only;        // count only calls of this name ("pread"); "": all
    size_t shortWrites = 0;  // > 0: every pwrite writes at most this many bytes
    std::vector<std::string> calls;
    std::map<int, std::string> names;  // open descriptors and their files
    std::map<DIR*, std::string> dirs;
    DiskAfterPowerCut disk;  // with powerCut: what is on the disk
};

inline FileCallLog& CallLog() {
    static FileCallLog log;
    return log;
}

namespace file_calls_detail {

inline std::string NameOf(int fd) {
    if (fd == AT_FDCWD) return ".";
    auto it = CallLog().names.find(fd);
    return it == CallLog().names.end() ? "fd" + std::to_string(fd) : it->second;
}

inline std::string BaseName(const char* path) {
    std::string p = path;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Records the call; true when it is to fail (errno set).
inline bool Fails(const char* call, const std::string& file) {
    FileCallLog& log = CallLog();
    log.calls.push_back(std::string(call) + " " + file);
    if (!log.only.empty() && log.only != call) return false;
    if (++log.count != log.failAt) return false;
    if (log.crash) {
        if (log.powerCut) log.disk.Cut();
        _exit(kCrashed);
    }
    errno = log.error;
    return true;
}

inline const pc::FileCalls& Table() {
    static const pc::FileCalls table = {
        [](int dirFd, const char* path, int flags, mode_t mode) {
            if (Fails("openat", BaseName(path))) return -1;
            if (CallLog().powerCut && (flags & O_CREAT)) CallLog().disk.BeforeNameChange(dirFd, path);
            int fd = pc::SystemFileCalls().openat(dirFd, path, flags, mode);
            if (fd >= 0) CallLog().names[fd] = BaseName(path);
            return fd;
        },
        [](int fd) {
            std::string name = NameOf(fd);
            CallLog().names.erase(fd);
            // The descriptor is gone even when close reports an error.
            bool fails = Fails("close", name);
            int result = pc::SystemFileCalls().close(fd);
            return fails ? -1 : result;
        },
        [](int fd) {
            if (Fails("dup", NameOf(fd))) return -1;
            int copy = pc::SystemFileCalls().dup(fd);
            if (copy >= 0) CallLog().names[copy] = NameOf(fd);
            return copy;
        },
        [](int fd, void* buffer, size_t count, off_t offset) -> ssize_t {
            if (Fails("pread", NameOf(fd))) return -1;
            return pc::SystemFileCalls().pread(fd, buffer, count, offset);
        },
        [](int fd, const void* bytes, size_t count, off_t offset) -> ssize_t {
            if (Fails("pwrite", NameOf(fd))) return -1;
            if (CallLog().powerCut) CallLog().disk.BeforeContentChange(fd);
            if (CallLog().shortWrites > 0) count = std::min(count, CallLog().shortWrites);
            return pc::SystemFileCalls().pwrite(fd, bytes, count, offset);
        },
        [](int fd) {
            if (Fails("fsync", NameOf(fd))) return -1;
            int result = pc::SystemFileCalls().fsync(fd);
            if (result == 0 && CallLog().powerCut) CallLog().disk.Synced(fd);
            return result;
        },
        [](int fd, off_t length) {
            if (Fails("ftruncate", NameOf(fd))) return -1;
            if (CallLog().powerCut) CallLog().disk.BeforeContentChange(fd);
            return pc::SystemFileCalls().ftruncate(fd, length);
        },
        [](int fd, struct stat* st) { return Fails("fstat", NameOf(fd)) ? -1 : pc::SystemFileCalls().fstat(fd, st); },
        [](int dirFd, const char* path, struct stat* st, int flags) {
            return Fails("fstatat", BaseName(path)) ? -1 : pc::SystemFileCalls().fstatat(dirFd, path, st, flags);
        },
        [](int fd, int operation) {
            return Fails("flock", NameOf(fd)) ? -1 : pc::SystemFileCalls().flock(fd, operation);
        },
        [](int fd, mode_t mode) { return Fails("fchmod", NameOf(fd)) ? -1 : pc::SystemFileCalls().fchmod(fd, mode); },
        [](int fd, uid_t owner, gid_t group) {
            return Fails("fchown", NameOf(fd)) ? -1 : pc::SystemFileCalls().fchown(fd, owner, group);
        },
        [](int fromDirFd, const char* from, int toDirFd, const char* to, int flags) {
            if (Fails("linkat", BaseName(to))) return -1;
            if (CallLog().powerCut) CallLog().disk.BeforeNameChange(toDirFd, to);
            return pc::SystemFileCalls().linkat(fromDirFd, from, toDirFd, to, flags);
        },
        [](int dirFd, const char* path, int flags) {
            if (Fails("unlinkat", BaseName(path))) return -1;
            if (CallLog().powerCut) CallLog().disk.BeforeNameChange(dirFd, path);
            return pc::SystemFileCalls().unlinkat(dirFd, path, flags);
        },
        [](int fromDirFd, const char* from, int toDirFd, const char* to) {
            if (Fails("renameat", BaseName(to))) return -1;
            if (CallLog().powerCut) {
                CallLog().disk.BeforeNameChange(fromDirFd, from);
                CallLog().disk.BeforeNameChange(toDirFd, to);
            }
            return pc::SystemFileCalls().renameat(fromDirFd, from, toDirFd, to);
        },
        [](int dirFd, const char* path, char* buffer, size_t size) -> ssize_t {
            return Fails("readlinkat", BaseName(path)) ? -1
                                                       : pc::SystemFileCalls().readlinkat(dirFd, path, buffer, size);
        },
        [](int fd) -> DIR* {
            if (Fails("fdopendir", NameOf(fd))) return nullptr;
            DIR* dir = pc::SystemFileCalls().fdopendir(fd);
            if (dir) CallLog().dirs[dir] = NameOf(fd);
            return dir;
        },
        [](DIR * dir) -> struct dirent* {if (Fails("readdir", CallLog().dirs[dir])) return nullptr;
    return pc::SystemFileCalls().readdir(dir);
}
, [](DIR* dir) {
    std::string name = CallLog().dirs[dir];
    CallLog().dirs.erase(dir);
    for (auto it = CallLog().names.begin(); it != CallLog().names.end();)
        it = it->first == dirfd(dir) ? CallLog().names.erase(it) : std::next(it);
    bool fails = Fails("closedir", name);
    int result = pc::SystemFileCalls().closedir(dir);
    return fails ? -1 : result;
},
};  // namespace file_calls_detail
return table;
}  // namespace testing_support

}  // namespace file_calls_detail

// Installs the table for its lifetime, with a fresh log.
struct RecordedFileCalls {
    explicit RecordedFileCalls(long failAt = 0, int error = EIO, bool crash = false, std::string only = "") {
        CallLog() = FileCallLog{};
        CallLog().failAt = failAt;
        CallLog().error = error;
        CallLog().crash = crash;
        CallLog().only = std::move(only);
        pc::UseFileCalls(&file_calls_detail::Table());
    }
    ~RecordedFileCalls() { pc::UseFileCalls(nullptr); }
    RecordedFileCalls(const RecordedFileCalls&) = delete;
    RecordedFileCalls& operator=(const RecordedFileCalls&) = delete;
};

// The position of call in calls from `from` on; -1 when it is not there.
inline long IndexOf(const std::vector<std::string>& calls, const std::string& call, long from = 0) {
    for (size_t i = size_t(from); i < calls.size(); ++i)
        if (calls[i] == call) return long(i);
    return -1;
}

// True when calls holds `sequence` in this order (other calls between).
inline bool InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& sequence) {
    long at = 0;
    for (const std::string& call : sequence) {
        at = IndexOf(calls, call, at);
        if (at < 0) return false;
        ++at;
    }
    return true;
}

// How a process is cut off: it ends, and the page cache keeps what it
// wrote; or the power goes, and only what was synced stays.
enum class Crash { ProcessEnds, PowerCut };

// Names for the tests run with each.
inline const char* NameOf(Crash crash) { return crash == Crash::PowerCut ? "PowerCut" : "ProcessEnds"; }
inline void PrintTo(Crash crash, std::ostream* out) { *out << NameOf(crash); }
inline constexpr auto kCrashNames = [](const auto& info) { return std::string(NameOf(info.param)); };

// Runs operation in a child process that ends at its N-th file-system call
// (before making it); true when it got that far, false when the operation
// ran through first. With a power cut the power also goes when it ran
// through: what it left must be on the disk.
inline bool CrashedAtCall(long n, const std::function<void()>& operation, Crash crash = Crash::ProcessEnds) {
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        RecordedFileCalls calls(n, 0, true);
        CallLog().powerCut = crash == Crash::PowerCut;
        try {
            operation();
        } catch (...) {
        }
        if (CallLog().powerCut) CallLog().disk.Cut();
        _exit(0);
    }
    return WaitForExit(child) == kCrashed;
}

}  // namespace testing_support

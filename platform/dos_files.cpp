// DOS text-file services on POSIX files.

#include "platform/dos_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/errors.h"

namespace pc {

namespace {

constexpr size_t kMaxOpen = 8;
constexpr int16_t kFirstHandle = 5;  // 0 to 4 are the standard devices under DOS
constexpr uint64_t kEofWindow = 256;  // an end-of-file mark counts only this close to the end
constexpr uint8_t kEofMark = 0x1A;

enum class Mode { Closed, Input, Append };

struct OpenFile {
    Mode mode = Mode::Closed;
    int fd = -1;
    int lockFd = -1;  // append: the locked directory (also used to remove a file we created)
    dev_t dirDev = 0;
    ino_t dirIno = 0;
    std::string name;  // the file's name inside that directory
    bool created = false;

    // Input: bytes [0, tailStart) come from the file, [tailStart, size) from `tail`,
    // because an appender may overwrite everything from the end-of-file mark on.
    // Append: `tail` holds the bytes from the append position to the end, to be
    // put back when a write fails.
    uint64_t size = 0;
    uint64_t tailStart = 0;
    uint64_t position = 0;
    uint64_t appendAt = 0;
    std::string tail;
};

OpenFile openFiles[kMaxOpen];

struct WriteFault {
    bool armed = false;
    size_t bytesWritten = 0;
    int error = 0;
};
WriteFault pendingFault;

[[noreturn]] void Raise(int16_t number) { throw RunTimeError{number}; }

OpenFile* Find(int16_t handle) {
    int index = handle - kFirstHandle;
    if (index < 0 || index >= int(kMaxOpen) || openFiles[index].mode == Mode::Closed) return nullptr;
    return &openFiles[index];
}

int FreeSlot() {
    for (size_t i = 0; i < kMaxOpen; ++i)
        if (openFiles[i].mode == Mode::Closed) return int(i);
    return -1;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool FlockRetrying(int fd, int operation) {
    while (flock(fd, operation) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Reads exactly count bytes at offset unless the file ends first; -1 on error.
ssize_t PreadFully(int fd, char* buffer, size_t count, uint64_t offset) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

bool PwriteFully(int fd, const char* bytes, size_t count, uint64_t offset) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = pwrite(fd, bytes + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or no progress
        done += size_t(n);
    }
    return true;
}

bool TruncateRetrying(int fd, uint64_t length) {
    while (ftruncate(fd, off_t(length)) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool SyncRetrying(int fd) {
    while (fsync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

// The directory lock, taken while a file is opened. The lock lives on the
// directory so that it still guards the name after a rename-based rewrite.
// Without a lockable directory the services go on unlocked.
struct DirectoryLock {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;

    DirectoryLock(const std::string& path, int operation) {
        std::filesystem::path dir = std::filesystem::path(path).parent_path();
        if (dir.empty()) dir = ".";
        fd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st;
        if (fstat(fd, &st) != 0) {
            Drop();
            return;
        }
        dev = st.st_dev;
        ino = st.st_ino;
        // A second open in this process while an append handle holds the lock
        // would wait for itself: share that lock instead.
        for (OpenFile& file : openFiles) {
            if (file.mode == Mode::Append && file.lockFd >= 0 && file.dirDev == dev && file.dirIno == ino) {
                close(fd);
                fd = operation == LOCK_EX ? fcntl(file.lockFd, F_DUPFD_CLOEXEC, 0) : -1;
                return;
            }
        }
        if (!FlockRetrying(fd, operation)) Drop();
    }
    ~DirectoryLock() { Drop(); }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    void Drop() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int Release() { return std::exchange(fd, -1); }
};

// A record is written, cut to length and synced as one step: a request to
// end the program (Ctrl+C from outside, SIGTERM, a hang-up) waits until it
// is done, so no half record is left behind.
struct TerminationSignalsBlocked {
    sigset_t previous;
    TerminationSignalsBlocked() {
        sigset_t block;
        sigemptyset(&block);
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&block, sig);
        sigprocmask(SIG_BLOCK, &block, &previous);
    }
    ~TerminationSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

struct FdGuard {
    int fd;
    ~FdGuard() {
        if (fd >= 0) close(fd);
    }
    int Release() { return std::exchange(fd, -1); }
};

// Reads the last bytes of the file and finds the first end-of-file mark
// among them; returns its offset (size when there is none) and the bytes
// from there to the end.
bool FindEofMark(int fd, uint64_t& size, uint64_t& markAt, std::string& tail) {
    uint64_t start = size > kEofWindow ? size - kEofWindow : 0;
    std::string window(size_t(size - start), '\0');
    ssize_t got = PreadFully(fd, window.data(), window.size(), start);
    if (got < 0) return false;
    window.resize(size_t(got));
    size = start + uint64_t(got);
    size_t mark = window.find(char(kEofMark));
    if (mark == std::string::npos) mark = window.size();
    markAt = start + mark;
    tail = window.substr(mark);
    return true;
}

}  // namespace

int16_t OpenForInput(const std::string& path) {
    int slot = FreeSlot();
    if (slot < 0) Raise(TooManyFiles);
    // Shared lock only while the snapshot is taken: no appender is halfway through.
    DirectoryLock lock(path, LOCK_SH);
    FdGuard file{OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) Raise(errno == ENOENT || errno == ENOTDIR ? int16_t(FileNotFound) : int16_t(PathFileAccessError));
    struct stat st;
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) Raise(PathFileAccessError);

    OpenFile entry;
    entry.size = uint64_t(st.st_size);
    if (!FindEofMark(file.fd, entry.size, entry.tailStart, entry.tail)) Raise(DeviceIoError);
    entry.mode = Mode::Input;
    entry.fd = file.Release();
    openFiles[slot] = std::move(entry);
    return int16_t(kFirstHandle + slot);
}

size_t ReadBytes(int16_t handle, uint8_t* buffer, size_t count) {
    OpenFile* file = Find(handle);
    if (!file || file->mode != Mode::Input) Raise(BadFileNumber);
    size_t done = 0;
    while (done < count && file->position < file->size) {
        size_t n;
        if (file->position < file->tailStart) {
            size_t want = size_t(std::min<uint64_t>(count - done, file->tailStart - file->position));
            ssize_t got = pread(file->fd, buffer + done, want, off_t(file->position));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) Raise(DeviceIoError);
            if (got == 0) {  // cut short behind our back: what is gone is gone
                file->size = file->tailStart = file->position;
                break;
            }
            n = size_t(got);
        } else {
            size_t offset = size_t(file->position - file->tailStart);
            n = std::min(count - done, file->tail.size() - offset);
            std::memcpy(buffer + done, file->tail.data() + offset, n);
        }
        done += n;
        file->position += n;
    }
    return done;
}

int16_t OpenForAppend(const std::string& path) {
    int slot = FreeSlot();
    if (slot < 0) Raise(WriteFailed);
    DirectoryLock lock(path, LOCK_EX);

    bool created = false;
    FdGuard file{-1};
    for (int attempt = 0; attempt < 8 && file.fd < 0; ++attempt) {
        file.fd = OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (file.fd >= 0 || errno != ENOENT) break;
        // Exclusive create, so that we know whether the file is ours to remove again.
        file.fd = OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_CREAT | O_EXCL, 0666);
        created = file.fd >= 0;
        if (file.fd < 0 && errno != EEXIST) break;
    }
    if (file.fd < 0) Raise(WriteFailed);
    struct stat st;
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) Raise(WriteFailed);

    OpenFile entry;
    entry.size = uint64_t(st.st_size);
    if (!FindEofMark(file.fd, entry.size, entry.appendAt, entry.tail)) Raise(WriteFailed);
    entry.mode = Mode::Append;
    entry.created = created;
    entry.name = std::filesystem::path(path).filename().string();
    entry.dirDev = lock.dev;
    entry.dirIno = lock.ino;
    entry.lockFd = lock.Release();
    entry.fd = file.Release();
    openFiles[slot] = std::move(entry);
    return int16_t(kFirstHandle + slot);
}

void WriteWhole(int16_t handle, std::string_view bytes) {
    OpenFile* file = Find(handle);
    if (!file || file->mode != Mode::Append) Raise(BadFileNumber);

    size_t toWrite = bytes.size();
    int injected = 0;
    if (pendingFault.armed) {
        pendingFault.armed = false;
        toWrite = std::min(toWrite, pendingFault.bytesWritten);
        injected = pendingFault.error;
    }
    TerminationSignalsBlocked untilDone;
    const uint64_t previousLength = file->appendAt + file->tail.size();
    const uint64_t end = file->appendAt + bytes.size();

    bool ok = PwriteFully(file->fd, bytes.data(), toWrite, file->appendAt);
    if (ok && injected != 0) {
        errno = injected;
        ok = false;
    }
    if (ok && previousLength > end) ok = TruncateRetrying(file->fd, end);
    if (ok) ok = SyncRetrying(file->fd);

    if (!ok) {
        // No partial record may stay: back to the old length and the old tail.
        // Best effort; if this fails too there is nothing left to try.
        int saved = errno;
        TruncateRetrying(file->fd, previousLength);
        PwriteFully(file->fd, file->tail.data(), file->tail.size(), file->appendAt);
        SyncRetrying(file->fd);
        errno = saved;
        Raise(WriteFailed);
    }
    file->appendAt = end;
    file->tail.clear();
    if (!bytes.empty()) file->created = false;
}

void CloseFile(int16_t handle) {
    OpenFile* file = Find(handle);
    if (!file) return;
    if (file->mode == Mode::Append && file->created && file->lockFd >= 0) {
        // A file we created that got no byte (the write failed): as if never opened.
        struct stat ours, named;
        if (fstat(file->fd, &ours) == 0 && ours.st_size == 0 &&
            fstatat(file->lockFd, file->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
            unlinkat(file->lockFd, file->name.c_str(), 0);
    }
    close(file->fd);
    if (file->lockFd >= 0) close(file->lockFd);
    *file = OpenFile{};
}

void InjectWriteFault(size_t bytesWritten, int error) {
    pendingFault = WriteFault{true, bytesWritten, error};
}

}  // namespace pc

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

void SeekInput(int16_t handle, uint64_t position) {
    OpenFile* file = Find(handle);
    if (!file || file->mode != Mode::Input) Raise(BadFileNumber);
    file->position = std::min(position, file->size);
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

// ---- Rewriting by rename -----------------------------------------------------------

namespace {

struct ReplaceFault {
    bool armed = false;
    ReplaceStep step = ReplaceStep::CreateTemp;
    int error = 0;
};
ReplaceFault pendingReplaceFault;

// True when the injected fault strikes at this step; errno is then set.
bool FaultAt(ReplaceStep step) {
    if (!pendingReplaceFault.armed || pendingReplaceFault.step != step) return false;
    pendingReplaceFault.armed = false;
    if (pendingReplaceFault.error < 0) _exit(99);
    errno = pendingReplaceFault.error;
    return true;
}

bool WriteAllRetrying(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

// Copies bytes [from, to) of one file to the current end of another.
bool CopyRange(int in, int out, uint64_t from, uint64_t to) {
    static constexpr size_t kChunk = 64 * 1024;
    std::string chunk(kChunk, '\0');
    while (from < to) {
        size_t want = size_t(std::min<uint64_t>(kChunk, to - from));
        ssize_t got = PreadFully(in, chunk.data(), want, from);
        if (got != ssize_t(want) || !WriteAllRetrying(out, chunk.data(), want)) return false;
        from += want;
    }
    return true;
}

// The temporary file beside the target; removed again unless released.
struct TempFile {
    int dirFd;
    std::string name;
    int fd = -1;
    ~TempFile() {
        if (fd >= 0) close(fd);
        if (!name.empty()) unlinkat(dirFd, name.c_str(), 0);
    }
};

}  // namespace

uint64_t InputSize(int16_t handle) {
    OpenFile* file = Find(handle);
    return file && file->mode == Mode::Input ? file->size : 0;
}

void ReplaceBytes(const std::string& path, uint64_t fileSize, uint64_t offset, std::string_view expected,
                  std::string_view replacement) {
    // From the check to the rename nobody else may append, and no request
    // to end the program may leave a temporary file standing.
    TerminationSignalsBlocked untilDone;
    DirectoryLock lock(path, LOCK_EX);
    if (lock.fd < 0) Raise(WriteFailed);  // the directory is needed for the rename
    const std::string name = std::filesystem::path(path).filename().string();

    FdGuard old{openat(lock.fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (old.fd < 0) Raise(errno == ENOENT ? int16_t(FileChanged) : int16_t(WriteFailed));
    struct stat st;
    if (fstat(old.fd, &st) != 0 || !S_ISREG(st.st_mode)) Raise(WriteFailed);
    if (uint64_t(st.st_size) != fileSize || offset > fileSize || expected.size() > fileSize - offset)
        Raise(FileChanged);
    std::string present(expected.size(), '\0');
    ssize_t got = PreadFully(old.fd, present.data(), present.size(), offset);
    if (got < 0) Raise(WriteFailed);
    if (size_t(got) != present.size() || present != expected) Raise(FileChanged);

    TempFile temp{lock.fd, {}};
    for (int attempt = 0; attempt < 100 && temp.fd < 0; ++attempt) {
        std::string candidate = "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(attempt);
        if (FaultAt(ReplaceStep::CreateTemp)) Raise(WriteFailed);
        int fd = openat(lock.fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temp.fd = fd;
            temp.name = candidate;
        } else if (errno != EEXIST && errno != EINTR) {
            Raise(WriteFailed);
        }
    }
    if (temp.fd < 0) Raise(WriteFailed);
    // The new file keeps the old one's permissions (the umask must not narrow them).
    if (fchmod(temp.fd, st.st_mode & 07777) != 0) Raise(WriteFailed);
    // Only a privileged process can give the file to its old owner; for
    // anyone else it is theirs already.
    if (fchown(temp.fd, st.st_uid, st.st_gid) != 0) {
    }

    const uint64_t rest = offset + expected.size();
    bool ok = CopyRange(old.fd, temp.fd, 0, offset);
    if (ok && FaultAt(ReplaceStep::WriteTemp)) {
        int saved = errno;
        WriteAllRetrying(temp.fd, replacement.data(), replacement.size() / 2);
        errno = saved;
        ok = false;
    }
    ok = ok && WriteAllRetrying(temp.fd, replacement.data(), replacement.size()) &&
         CopyRange(old.fd, temp.fd, rest, fileSize);
    ok = ok && !FaultAt(ReplaceStep::SyncTemp) && SyncRetrying(temp.fd);
    ok = ok && close(std::exchange(temp.fd, -1)) == 0;
    ok = ok && !FaultAt(ReplaceStep::Rename) && renameat(lock.fd, temp.name.c_str(), lock.fd, name.c_str()) == 0;
    if (!ok) Raise(WriteFailed);
    temp.name.clear();  // it is the list file now

    // The rename is done and the new file complete: a failing directory
    // sync leaves nothing to undo, only the rename less certain to survive
    // a power cut.
    if (!FaultAt(ReplaceStep::SyncDirectory)) SyncRetrying(lock.fd);
}

void InjectReplaceFault(ReplaceStep step, int error) {
    pendingReplaceFault = ReplaceFault{true, step, error};
}

}  // namespace pc

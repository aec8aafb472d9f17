// DOS text-file services on POSIX files. Every file-system call goes
// through the table of platform/file_calls.h.

#include "platform/dos_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/durable_write.h"
#include "platform/errors.h"
#include "platform/file_calls.h"
#include "platform/pc.h"

namespace pc {

namespace {

constexpr size_t kMaxOpen = 8;
constexpr int16_t kFirstHandle = 5;  // 0 to 4 are the standard devices under DOS

enum class Mode { Closed, Input, Append };

struct OpenFile {
    Mode mode = Mode::Closed;
    int fd = -1;
    int lockFd = -1;  // append: the locked directory
    bool dirSyncable = false;
    dev_t dirDev = 0;
    ino_t dirIno = 0;
    std::string name;  // the file's name inside that directory

    // Input: bytes [0, tailStart) come from the file, [tailStart, size) from `tail`,
    // because an appender may overwrite everything from the end-of-file mark on.
    // Append: `length` is the file's length; fd is -1 while the file does not exist yet.
    uint64_t size = 0;
    uint64_t length = 0;
    uint64_t tailStart = 0;
    uint64_t position = 0;
    uint64_t appendAt = 0;
    uint64_t snapshotsKeepFrom = 0;  // append: every reader keeps its own copy of the bytes from here on
    std::string tail;
};

OpenFile openFiles[kMaxOpen];

// ---- Errors ------------------------------------------------------------------------

enum class Io { Read, Write };

[[noreturn]] void Raise(int16_t number, bool saving, int error = 0) { throw RunTimeError{number, saving, error}; }

// The error number for what the system reported.
int16_t ErrorFor(int error, Io io) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return DiskFull;
        case EACCES:
        case EPERM: return PermissionDenied;
        case EROFS: return ReadOnlyFile;
        case ENOMEDIUM:
        case ENXIO:
        case ENODEV:
        case ESTALE:
        case ENOTCONN:
        case EHOSTDOWN: return DiskNotReady;
        case EISDIR:
        case ELOOP:
        case ENAMETOOLONG: return PathFileAccessError;
        case EMFILE:
        case ENFILE: return TooManyFiles;
        case EWOULDBLOCK: return FileInUse;
        default: return io == Io::Read ? DiskMediaError : DiskWriteError;
    }
}

[[noreturn]] void RaiseErrno(Io io, bool saving, int error = errno) { Raise(ErrorFor(error, io), saving, error); }

// The process holding a flock lock on fd's file, other than this one, as
// the kernel lists it in /proc/locks; 0 where none is found. Best effort,
// for the message only.
int32_t HolderOf(int fd) {
    struct stat st;
    if (fd < 0 || Fs().fstat(fd, &st) != 0) return 0;
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return 0;
    const pid_t self = getpid();
    int32_t holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks)) {
        char kind[16];
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long ino = 0;
        // "1: FLOCK  ADVISORY  READ 6406 fe:00:10953079 0 EOF"; a waiter's line has "->" and is skipped.
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%llu", kind, &pid, &major, &minor, &ino) != 5) continue;
        if (std::strcmp(kind, "FLOCK") != 0 || pid <= 0 || pid == self) continue;
        if (makedev(major, minor) == st.st_dev && ino == st.st_ino) holder = int32_t(pid);
    }
    std::fclose(locks);
    return holder;
}

// FileInUse or FileLocked, naming who holds fd's lock where it can.
[[noreturn]] void RaiseHeld(int16_t number, bool saving, int fd) {
    throw RunTimeError{number, saving, 0, HolderOf(fd)};
}

// ---- The calls, with EINTR handled -----------------------------------------------

int OpenAt(int dirFd, const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = Fs().openat(dirFd, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Closing never changes errno: it is called on the way out of failures.
void Close(int fd) {
    if (fd < 0) return;
    int saved = errno;
    Fs().close(fd);
    errno = saved;
}

bool Flock(int fd, int operation) {
    while (Fs().flock(fd, operation) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool Truncate(int fd, uint64_t length) {
    while (Fs().ftruncate(fd, off_t(length)) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Reads exactly count bytes at offset unless the file ends first; -1 on error.
ssize_t PreadFully(int fd, char* buffer, size_t count, uint64_t offset) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = Fs().pread(fd, buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

struct FdGuard {
    int fd;
    ~FdGuard() { Close(fd); }
    int Release() { return std::exchange(fd, -1); }
};

// 64-bit FNV-1a, the journal's check sum.
struct Checksum {
    uint64_t value = 0xcbf29ce484222325ull;
    void Add(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) value = (value ^ uint8_t(bytes[i])) * 0x100000001b3ull;
    }
};

// Copies length bytes of one file at from to another at to (the same file
// is not allowed); a file that ends early is a read error.
bool CopyRange(int in, uint64_t from, int out, uint64_t to, uint64_t length, Checksum* sum = nullptr) {
    // On the stack: the change itself, between journal and list, allocates nothing.
    static constexpr size_t kChunk = 64 * 1024;
    char chunk[kChunk];
    for (uint64_t done = 0; done < length;) {
        size_t want = size_t(std::min<uint64_t>(kChunk, length - done));
        ssize_t got = PreadFully(in, chunk, want, from + done);
        if (got != ssize_t(want)) {
            if (got >= 0) errno = EIO;
            return false;
        }
        if (sum) sum->Add(chunk, want);
        if (!WriteFullyAt(out, chunk, want, to + done)) return false;
        done += want;
    }
    return true;
}

// Puts length bytes of the journal at from back into the file at to, and
// cuts the file to size. Only what differs is written: where a change
// failed before it touched the file (a full disk, a file-size limit),
// putting it back writes nothing, and so cannot fail the same way.
bool PutBack(int journal, uint64_t from, int file, uint64_t to, uint64_t length, uint64_t size) {
    static constexpr size_t kChunk = 64 * 1024;
    char saved[kChunk], present[kChunk];  // putting back must not need memory
    for (uint64_t done = 0; done < length;) {
        size_t want = size_t(std::min<uint64_t>(kChunk, length - done));
        ssize_t got = PreadFully(journal, saved, want, from + done);
        if (got != ssize_t(want)) {
            if (got >= 0) errno = EIO;
            return false;
        }
        got = PreadFully(file, present, want, to + done);
        if (got < 0) return false;
        if (size_t(got) != want || std::memcmp(saved, present, want) != 0) {
            if (!WriteFullyAt(file, saved, want, to + done)) return false;
        }
        done += want;
    }
    struct stat st;
    if (Fs().fstat(file, &st) != 0) return false;
    return (uint64_t(st.st_size) == size || Truncate(file, size)) && SyncFile(file);
}

// A file-size limit is a failed write like a full disk: the write fails
// with EFBIG and the file is put back, instead of the signal ending the
// program halfway through a record. Ignored for the whole process from its
// start, and again before each write in case something set it back.
void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }
[[maybe_unused]] const bool fileSizeSignalIgnored = (IgnoreFileSizeSignal(), true);

// A lock is held for as long as a save takes, mostly a moment. One held far
// longer (a program that hangs, or in /tmp anybody at all) is told as
// FileLocked instead of a screen that stays frozen; the wait goes through
// the core's idle path, so the screen is kept and signals get through.
// Without a host (a tool with no screen) a lock of a directory is waited
// for as long as it takes.
constexpr double kLockRetrySeconds = 0.05;
constexpr int kLockRetries = 300;  // 15 s

bool LockPatiently(int fd, int operation, bool blockWithoutHost) {
    if (Flock(fd, operation | LOCK_NB)) return true;
    if (errno != EWOULDBLOCK) return false;
    if (!HostInstalled()) {
        if (blockWithoutHost) return Flock(fd, operation);
        errno = EWOULDBLOCK;
        return false;
    }
    for (int retry = 0; retry < kLockRetries; ++retry) {
        Pause(kLockRetrySeconds);
        if (Flock(fd, operation | LOCK_NB)) return true;
        if (errno != EWOULDBLOCK) return false;
    }
    errno = EWOULDBLOCK;
    return false;
}

// ---- The directory ------------------------------------------------------------------

constexpr int kMaxLinks = 40;  // as the kernel follows

// The directory that holds the file's name, opened and locked while a file
// is opened. The lock lives on the directory so that it also guards the
// name itself (its journal, the file's creation). A symbolic link is
// followed here to the name of the file itself, so that the lock and the
// journal are the same wherever the file is reached from. A directory that
// cannot be read is still used to reach the file, without lock and sync.
struct Directory {
    int fd = -1;
    bool syncable = false;  // opened for reading: it can be locked and synced
    bool locked = false;    // by us, or by an append handle of this process
    int lockMode = 0;
    int error = 0;         // errno when it could not be opened (fd < 0) or locked
    int16_t refused = 0;   // a link not followed: somebody else's in /tmp, or too many
    bool viaLink = false;  // the path given is a symbolic link to `name` here
    struct stat st {};
    std::string name;  // the file's name in it

    Directory(const std::string& path, int operation) {
        if (!Find(path)) {
            Close(std::exchange(fd, -1));
            return;
        }
        if (!syncable) {
            error = EACCES;
            return;
        }
        // A second open in this process while an append handle holds the lock
        // would wait for itself: share that lock instead.
        for (OpenFile& file : openFiles) {
            if (file.mode == Mode::Append && file.lockFd >= 0 && file.dirDev == st.st_dev && file.dirIno == st.st_ino) {
                if (operation == LOCK_EX) {
                    int shared = Fs().dup(file.lockFd);
                    if (shared < 0) {
                        error = errno;
                        return;
                    }
                    Close(fd);
                    fd = shared;
                }
                locked = true;
                lockMode = LOCK_EX;
                return;
            }
        }
        locked = LockPatiently(fd, operation, true);
        lockMode = locked ? operation : 0;
        if (!locked) error = errno;
    }
    ~Directory() { Close(fd); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    int Release() { return std::exchange(fd, -1); }

    // Sticky and writable for anyone, like /tmp.
    bool Shared() const { return (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH); }
    std::string Journal() const { return SiblingName(name, ".journal"); }

    // Raises what keeps the file from being reached, or its lock from being had.
    void Require(bool saving) const {
        if (refused) Raise(refused, saving, error);
        if (fd < 0) {
            if (error != ENOENT && error != ENOTDIR) RaiseErrno(saving ? Io::Write : Io::Read, saving, error);
            if (!saving) Raise(FileNotFound, saving, error);
            // A link to nothing: no file is made through it.
            Raise(viaLink ? PathFileAccessError : PathNotFound, saving, error);
        }
        if (!locked && error == EWOULDBLOCK) RaiseHeld(FileLocked, saving, fd);
    }

private:
    // Opens the directory of path's last name; while that name is a link,
    // the directory of the link's target. In a directory that anyone may
    // write to and that has the sticky bit, only a link of the user or of
    // the directory's owner is followed.
    bool Find(const std::string& path) {
        std::filesystem::path whole(path);
        for (int links = 0;; ++links) {
            name = whole.filename().string();
            if (name.empty() || name == "." || name == "..") {
                // A directory's name: told by what is there.
                struct stat there {};
                if (Fs().fstatat(AT_FDCWD, whole.c_str(), &there, 0) != 0) {
                    error = errno;  // nothing, a file taken for a directory, no way there ...
                    return false;
                }
                refused = PathFileAccessError;
                if (S_ISDIR(there.st_mode)) error = EISDIR;
                return false;
            }
            const std::filesystem::path parent = whole.has_parent_path() ? whole.parent_path() : ".";
            Close(std::exchange(fd, -1));
            fd = OpenAt(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            syncable = fd >= 0;
            if (fd < 0 && errno == EACCES) fd = OpenAt(AT_FDCWD, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || Fs().fstat(fd, &st) != 0) {
                error = errno;
                return false;
            }
            struct stat link;
            if (Fs().fstatat(fd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
                return true;  // the file itself, or nothing: OpenList tells which
            if (Shared() && link.st_uid != geteuid() && link.st_uid != st.st_uid) {
                refused = PermissionDenied;
                return false;
            }
            if (links == kMaxLinks) {
                refused = PathFileAccessError;
                error = ELOOP;
                return false;
            }
            char target[4096];
            ssize_t length = Fs().readlinkat(fd, name.c_str(), target, sizeof target);
            if (length < 0 && errno == EINVAL) return true;  // no link any more: OpenList looks again
            if (length < 0 || size_t(length) == sizeof target) {
                error = length < 0 ? errno : ENAMETOOLONG;
                if (error == ENOENT) return true;
                refused = ErrorFor(error, Io::Read);
                return false;
            }
            viaLink = true;
            std::filesystem::path next(std::string(target, size_t(length)));
            whole = next.is_absolute() ? next : parent / next;
        }
    }
};

// ---- Opening the file itself ------------------------------------------------------------

enum class Access { Read, Write };

struct ListFile {
    int fd = -1;  // -1: there is no such file
    struct stat st {};
};

// Opens the file `dir.name` for reading or for reading and writing, after
// the checks of the header: only a regular file is opened at all (links
// were followed by Directory); writing needs a write bit and, in a shared
// sticky directory, a file of the user or the directory owner.
ListFile OpenList(const Directory& dir, Access access) {
    const bool saving = access != Access::Read;
    const Io io = saving ? Io::Write : Io::Read;
    const char* name = dir.name.c_str();
    const uid_t user = geteuid();
    // A name that changes between the checks and the open is looked at again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat target;
        if (Fs().fstatat(dir.fd, name, &target, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) RaiseErrno(io, saving);
            if (dir.viaLink && saving) Raise(PathFileAccessError, saving);  // a link to nothing: not created through it
            return {};
        }
        if (!S_ISREG(target.st_mode))  // a link too: made one since
            Raise(PathFileAccessError, saving, S_ISDIR(target.st_mode) ? EISDIR : 0);
        if (saving) {
            if ((target.st_mode & 0222) == 0) Raise(ReadOnlyFile, saving);
            if (dir.Shared() && target.st_uid != user && target.st_uid != dir.st.st_uid)
                Raise(PermissionDenied, saving);
        }
        int flags = (saving ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
        ListFile list;
        list.fd = OpenAt(dir.fd, name, flags);
        if (list.fd < 0) {
            if (errno == ENOENT || errno == ELOOP) continue;  // removed, or a link now
            // Not for want of permission (that is EACCES): immutable or append-only.
            if (saving && errno == EPERM) Raise(ReadOnlyFile, saving, EPERM);
            RaiseErrno(io, saving);
        }
        if (Fs().fstat(list.fd, &list.st) != 0) {
            int error = errno;
            Close(list.fd);
            RaiseErrno(io, saving, error);
        }
        if (list.st.st_dev == target.st_dev && list.st.st_ino == target.st_ino) return list;
        Close(list.fd);
    }
    Raise(PathFileAccessError, saving);
}

// ---- The journal of a change in place ----------------------------------------------------

// The journal holds the bytes a change in place overwrites, behind a
// header that names the file and the check sum of it all:
//   "KORVJRN1", dev, inode, old size, offset, count, check sum, 0   (little-endian 64-bit)
//   count bytes of the old file from offset on
// Putting them back at offset and cutting the file to its old size gives
// the old file again, however far the change had come.
constexpr char kJournalMagic[8] = {'K', 'O', 'R', 'V', 'J', 'R', 'N', '1'};
constexpr size_t kJournalHeader = 64;

struct JournalHeader {
    uint64_t dev = 0, ino = 0, oldSize = 0, offset = 0, count = 0, sum = 0;

    void Encode(char* out) const {
        std::memset(out, 0, kJournalHeader);
        std::memcpy(out, kJournalMagic, 8);
        const uint64_t fields[] = {dev, ino, oldSize, offset, count, sum};
        for (size_t f = 0; f < 6; ++f)
            for (size_t b = 0; b < 8; ++b) out[8 + f * 8 + b] = char(uint8_t(fields[f] >> (8 * b)));
    }
    bool Decode(const char* in) {
        if (std::memcmp(in, kJournalMagic, 8) != 0) return false;
        uint64_t* fields[] = {&dev, &ino, &oldSize, &offset, &count, &sum};
        for (size_t f = 0; f < 6; ++f) {
            *fields[f] = 0;
            for (size_t b = 0; b < 8; ++b) *fields[f] |= uint64_t(uint8_t(in[8 + f * 8 + b])) << (8 * b);
        }
        return true;
    }
    // The sum covers the fields before it.
    void StartSum(Checksum& checksum) const {
        char bytes[kJournalHeader];
        Encode(bytes);
        checksum.Add(bytes, 8 + 5 * 8);
    }
};

// Reads a journal; false when it is not whole (its writer was cut off
// before any byte of the file was touched). A read error raises.
bool ReadJournal(int fd, uint64_t size, JournalHeader& header, bool saving) {
    char bytes[kJournalHeader];
    ssize_t got = PreadFully(fd, bytes, kJournalHeader, 0);
    if (got < 0) RaiseErrno(Io::Read, saving);
    if (size_t(got) != kJournalHeader || !header.Decode(bytes) || size != kJournalHeader + header.count) return false;
    Checksum checksum;
    header.StartSum(checksum);
    std::string chunk(64 * 1024, '\0');
    for (uint64_t done = 0; done < header.count;) {
        size_t want = size_t(std::min<uint64_t>(chunk.size(), header.count - done));
        got = PreadFully(fd, chunk.data(), want, kJournalHeader + done);
        if (got < 0) RaiseErrno(Io::Read, saving);
        if (size_t(got) != want) return false;
        checksum.Add(chunk.data(), want);
        done += want;
    }
    return checksum.value == header.sum;
}

// Puts the file back as the journal left beside it says, then removes the
// journal. Called under the exclusive directory lock, so the journal's
// writer is gone (it held that lock throughout).
void RollBack(const Directory& dir, bool saving) {
    TerminationSignalsBlocked untilDone;
    const std::string journalName = dir.Journal();
    FdGuard journal{OpenAt(dir.fd, journalName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (journal.fd < 0) {
        if (errno == ENOENT) return;
        RaiseErrno(Io::Read, saving);
    }
    struct stat js;
    if (Fs().fstat(journal.fd, &js) != 0) RaiseErrno(Io::Read, saving);
    ListFile list = OpenList(dir, Access::Write);
    FdGuard file{list.fd};
    // Only a journal of the user or of the file's owner can be one of ours
    // (see ReplaceBytes); in a shared directory anybody could have put one
    // there. Such a one is left alone, and no change in place can be made.
    const bool trusted =
        S_ISREG(js.st_mode) && (js.st_uid == geteuid() || (file.fd >= 0 && js.st_uid == list.st.st_uid));
    if (!trusted) return;

    JournalHeader header;
    if (file.fd >= 0 && ReadJournal(journal.fd, uint64_t(js.st_size), header, saving) &&
        header.dev == uint64_t(list.st.st_dev) && header.ino == uint64_t(list.st.st_ino)) {
        if (!Flock(file.fd, LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK) RaiseHeld(FileInUse, saving, file.fd);
        if (!PutBack(journal.fd, kJournalHeader, file.fd, header.offset, header.count, header.oldSize))
            RaiseErrno(Io::Write, saving);
    }
    // Not whole, or of another file (this one was replaced since): nothing to put back.
    if (Fs().unlinkat(dir.fd, journalName.c_str(), 0) != 0 && errno != ENOENT) RaiseErrno(Io::Write, saving);
    SyncFile(dir.fd);  // failing, the journal may come back after a power cut: putting it back again is harmless
}

// Before a file is opened: a journal left by a change in place that was cut
// off is rolled back first (taking the exclusive lock for it).
void RecoverIfNeeded(Directory& dir, bool saving) {
    struct stat js;
    for (;;) {
        if (Fs().fstatat(dir.fd, dir.Journal().c_str(), &js, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return;
            RaiseErrno(saving ? Io::Write : Io::Read, saving);
        }
        // No journal of ours is anything but a regular file: a link (in /tmp
        // anybody could put one there) or a FIFO is left alone.
        if (!S_ISREG(js.st_mode)) return;
        // Without the lock its writer may still be at work.
        if (!dir.locked) RaiseHeld(FileInUse, saving, dir.fd);
        if (dir.lockMode == LOCK_EX) break;
        if (!LockPatiently(dir.fd, LOCK_EX, true)) {
            if (errno == EWOULDBLOCK) RaiseHeld(FileLocked, saving, dir.fd);
            RaiseErrno(saving ? Io::Write : Io::Read, saving);
        }
        dir.lockMode = LOCK_EX;  // and look again: someone else may have rolled it back meanwhile
    }
    RollBack(dir, saving);
}

// Hidden files ".NAME.<pid>-<n>.tmp": a new file is written under such a name
// and then linked to its own (as an earlier way of rewriting did before
// renaming it over the old file); one whose writer was killed stays.
// Removed under the exclusive lock, which their writer held throughout, and
// only when the process is gone too (or is this one, which writes none
// outside that lock), when it is a regular file of the user or of the
// file's owner. Best effort.
void RemoveLeftovers(const Directory& dir, uid_t fileOwner) {
    if (dir.locked && dir.lockMode == LOCK_EX) RemoveDeadWriters(dir.fd, dir.name, fileOwner);
}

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

// Reads the last bytes of the file and finds the first end-of-file mark
// among them; returns its offset (size when there is none) and the bytes
// from there to the end.
bool FindEofMark(int fd, uint64_t& size, uint64_t& markAt, std::string& tail) {
    uint64_t start = size > kAppendWindow ? size - kAppendWindow : 0;
    std::string window(size_t(size - start), '\0');
    ssize_t got = PreadFully(fd, window.data(), window.size(), start);
    if (got < 0) return false;
    window.resize(size_t(got));
    size = start + uint64_t(got);
    size_t mark = window.find(char(kEndOfFileMark));
    if (mark == std::string::npos) mark = window.size();
    markAt = start + mark;
    tail = window.substr(mark);
    return true;
}

}  // namespace

// ---- Reading ----------------------------------------------------------------------

int16_t OpenForInput(const std::string& path) {
    int slot = FreeSlot();
    if (slot < 0) Raise(TooManyFiles, false);
    // Shared lock only while the snapshot is taken: no appender is halfway through.
    Directory dir(path, LOCK_SH);
    dir.Require(false);
    RecoverIfNeeded(dir, false);
    ListFile list = OpenList(dir, Access::Read);
    if (list.fd < 0) Raise(FileNotFound, false);
    FdGuard file{list.fd};
    // Held until closed: nothing is changed in place under this snapshot.
    // Taken when a change in place through another name of the file (a
    // hard link) is done. Without the lock (a file system that has none)
    // the services go on.
    if (!LockPatiently(file.fd, LOCK_SH, false) && errno == EWOULDBLOCK && HostInstalled())
        RaiseHeld(FileLocked, false, file.fd);

    OpenFile entry;
    entry.size = uint64_t(list.st.st_size);
    if (!FindEofMark(file.fd, entry.size, entry.tailStart, entry.tail)) RaiseErrno(Io::Read, false);
    entry.mode = Mode::Input;
    entry.fd = file.Release();
    openFiles[slot] = std::move(entry);
    return int16_t(kFirstHandle + slot);
}

size_t ReadBytes(int16_t handle, uint8_t* buffer, size_t count) {
    OpenFile* file = Find(handle);
    if (!file || file->mode != Mode::Input) Raise(BadFileNumber, false);
    size_t done = 0;
    while (done < count && file->position < file->size) {
        size_t n;
        if (file->position < file->tailStart) {
            size_t want = size_t(std::min<uint64_t>(count - done, file->tailStart - file->position));
            ssize_t got = Fs().pread(file->fd, buffer + done, want, off_t(file->position));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) RaiseErrno(Io::Read, false);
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
    if (!file || file->mode != Mode::Input) Raise(BadFileNumber, false);
    file->position = std::min(position, file->size);
}

uint64_t InputSize(int16_t handle) {
    OpenFile* file = Find(handle);
    return file && file->mode == Mode::Input ? file->size : 0;
}

// ---- Appending --------------------------------------------------------------------

int16_t OpenForAppend(const std::string& path) {
    IgnoreFileSizeSignal();
    int slot = FreeSlot();
    if (slot < 0) Raise(TooManyFiles, true);
    Directory dir(path, LOCK_EX);
    dir.Require(true);
    RecoverIfNeeded(dir, true);
    ListFile list = OpenList(dir, Access::Write);
    FdGuard file{list.fd};
    RemoveLeftovers(dir, file.fd >= 0 ? list.st.st_uid : geteuid());

    OpenFile entry;
    entry.size = file.fd >= 0 ? uint64_t(list.st.st_size) : 0;
    if (file.fd >= 0 && !FindEofMark(file.fd, entry.size, entry.appendAt, entry.tail)) RaiseErrno(Io::Read, true);
    entry.length = entry.size;
    entry.tail.clear();
    entry.snapshotsKeepFrom = entry.appendAt;
    entry.mode = Mode::Append;
    entry.name = dir.name;
    entry.dirDev = dir.st.st_dev;
    entry.dirIno = dir.st.st_ino;
    entry.dirSyncable = dir.syncable;
    entry.lockFd = dir.Release();
    entry.fd = file.Release();
    openFiles[slot] = std::move(entry);
    return int16_t(kFirstHandle + slot);
}

void SetAppendPosition(int16_t handle, uint64_t offset) {
    OpenFile* file = Find(handle);
    if (!file || file->mode != Mode::Append) Raise(BadFileNumber, true);
    if (offset > file->length) Raise(BadFileNumber, true);
    // A reader's snapshot keeps the bytes from the first 0x1A among the
    // last 256 on (or none) for itself, and nothing before the DOS append
    // position has changed since any reader opened the file: bytes from there
    // on may be overwritten under open readers, earlier ones only while
    // nobody reads.
    if (offset < file->snapshotsKeepFrom && !Flock(file->fd, LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK)
        RaiseHeld(FileInUse, true, file->fd);
    file->appendAt = offset;
}

namespace {

// The first bytes of a file that does not exist yet: written under a hidden
// name, synced, then linked to the file's name, so that the file appears
// with its bytes or not at all. The directory is synced after the link.
void CreateWith(OpenFile& file, std::string_view bytes) {
    DurableWrite how;
    how.dirFd = file.lockFd;
    how.name = file.name;
    how.openFlags = O_RDWR | O_NONBLOCK;
    how.mode = 0666;
    how.placing = Placing::Link;
    how.syncDirectory = file.dirSyncable;
    how.keepOpen = true;
    DurableResult result = WriteDurably(how, bytes);
    switch (result.failed) {
        case DurableStep::Done: file.fd = result.fd; return;
        case DurableStep::Create:
            if (result.error == ENOENT) Raise(PathNotFound, true);  // the directory was removed meanwhile
            break;
        case DurableStep::Place:
            // Created meanwhile by a program that does not take the lock.
            if (result.error == EEXIST) Raise(FileChanged, true);
            break;
        case DurableStep::Write:
        case DurableStep::SyncDirectory: break;
    }
    RaiseErrno(Io::Write, true, result.error);
}

}  // namespace

void WriteWhole(int16_t handle, std::string_view bytes) {
    OpenFile* file = Find(handle);
    if (!file || file->mode != Mode::Append) Raise(BadFileNumber, true);
    IgnoreFileSizeSignal();
    TerminationSignalsBlocked untilDone;
    if (file->fd < 0) {
        if (bytes.empty()) return;
        CreateWith(*file, bytes);
        file->appendAt = file->length = bytes.size();
        return;
    }
    const uint64_t length = file->length;
    const uint64_t end = file->appendAt + bytes.size();

    // A tail longer than the bytes (as long as the file may be) is cut only
    // once they are synced; until then, and should the cut not outlast a
    // power cut, an end mark right behind them keeps every reader from what
    // is left of it. Only the bytes overwritten are kept in memory, to be
    // put back should the write fail.
    const bool longer = length > end;
    std::string data(bytes);
    if (longer) data += char(kEndOfFileMark);
    std::string overwritten(size_t(std::min<uint64_t>(length - file->appendAt, data.size())), '\0');
    ssize_t got = PreadFully(file->fd, overwritten.data(), overwritten.size(), file->appendAt);
    if (got != ssize_t(overwritten.size())) RaiseErrno(Io::Read, true, got < 0 ? errno : EIO);
    size_t written = 0;
    bool ok = WriteFullyAt(file->fd, data.data(), data.size(), file->appendAt, &written) && SyncFile(file->fd) &&
              (!longer || Truncate(file->fd, end));

    if (!ok) {
        // No partial record may stay: back to the old bytes and the old length.
        // Best effort; if this fails too there is nothing left to try.
        int error = errno;
        WriteFullyAt(file->fd, overwritten.data(), std::min(written, overwritten.size()), file->appendAt);
        Truncate(file->fd, length);
        SyncFile(file->fd);
        RaiseErrno(Io::Write, true, error);
    }
    file->appendAt = file->length = end;
}

void CloseFile(int16_t handle) {
    OpenFile* file = Find(handle);
    if (!file) return;
    Close(file->fd);
    Close(file->lockFd);
    *file = OpenFile{};
}

// ---- Changing in place ------------------------------------------------------------

void ReplaceBytes(const std::string& path, uint64_t fileSize, uint64_t offset, std::string_view expected,
                  std::string_view replacement, const std::function<void()>& beforeChange) {
    IgnoreFileSizeSignal();
    // From the check to the end nobody else may append or read anew, and no
    // request to end the program may cut the change off (while the lock is
    // waited for, one may).
    Directory dir(path, LOCK_EX);
    dir.Require(true);
    if (!dir.locked) RaiseErrno(Io::Write, true, dir.error);  // the journal needs the lock
    TerminationSignalsBlocked untilDone;
    RecoverIfNeeded(dir, true);
    ListFile list = OpenList(dir, Access::Write);
    if (list.fd < 0) Raise(FileChanged, true);  // removed meanwhile
    FdGuard file{list.fd};
    RemoveLeftovers(dir, list.st.st_uid);

    if (uint64_t(list.st.st_size) != fileSize || offset > fileSize || expected.size() > fileSize - offset)
        Raise(FileChanged, true);
    // Compared a piece at a time: a whole list is not held twice.
    std::string present(std::min<size_t>(expected.size(), 1 << 20), '\0');
    for (size_t done = 0; done < expected.size();) {
        const size_t piece = std::min(present.size(), expected.size() - done);
        ssize_t got = PreadFully(file.fd, present.data(), piece, offset + done);
        if (got < 0) RaiseErrno(Io::Read, true);
        if (size_t(got) != piece || expected.compare(done, piece, std::string_view(present.data(), piece)) != 0)
            Raise(FileChanged, true);
        done += piece;
    }
    if (replacement == expected) return;
    if (!Flock(file.fd, LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK) RaiseHeld(FileInUse, true, file.fd);

    // The journal: every byte from offset that the change overwrites.
    const uint64_t newSize = fileSize - expected.size() + replacement.size();
    const uint64_t rest = fileSize - offset - expected.size();  // the bytes after `expected`
    JournalHeader header;
    header.dev = uint64_t(list.st.st_dev);
    header.ino = uint64_t(list.st.st_ino);
    header.oldSize = fileSize;
    header.offset = offset;
    header.count = expected.size() + (replacement.size() == expected.size() ? 0 : rest);

    const std::string journalName = dir.Journal();
    FdGuard journal{OpenAt(dir.fd, journalName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (journal.fd < 0 && errno == EEXIST) Raise(PermissionDenied, true);  // somebody else's (see RollBack)
    if (journal.fd < 0 && (errno == EACCES || errno == EPERM))
        Raise(DirectoryReadOnly, true);  // the file itself may be writable
    if (journal.fd < 0) RaiseErrno(Io::Write, true);
    {
        // Whoever may change the file can put it back after a crash.
        Fs().fchown(journal.fd, list.st.st_uid, list.st.st_gid);
        Fs().fchmod(journal.fd, (list.st.st_mode & 0666) | 0600);
        Checksum checksum;
        header.StartSum(checksum);
        bool ok = CopyRange(file.fd, offset, journal.fd, kJournalHeader, header.count, &checksum);
        header.sum = checksum.value;
        char bytes[kJournalHeader];
        header.Encode(bytes);
        ok = ok && WriteFullyAt(journal.fd, bytes, kJournalHeader, 0) && SyncFile(journal.fd) && SyncFile(dir.fd);
        if (!ok) {
            int error = errno;
            Fs().unlinkat(dir.fd, journalName.c_str(), 0);  // the file is untouched
            RaiseErrno(Io::Write, true, error);
        }
    }
    // Only now, when nothing can keep the change from being made but the
    // change itself: a journal that could not be written leaves what
    // beforeChange would replace (korventa's backup) as it was.
    if (beforeChange) {
        try {
            beforeChange();
        } catch (...) {
            Fs().unlinkat(dir.fd, journalName.c_str(), 0);  // the file is untouched
            throw;
        }
    }

    // The change itself; the bytes after `expected` come from the journal.
    // It counts once the journal is gone.
    bool ok = WriteFullyAt(file.fd, replacement.data(), replacement.size(), offset) &&
              CopyRange(journal.fd, kJournalHeader + expected.size(), file.fd, offset + replacement.size(),
                        header.count - expected.size()) &&
              (newSize >= fileSize || Truncate(file.fd, newSize)) && SyncFile(file.fd) &&
              Fs().unlinkat(dir.fd, journalName.c_str(), 0) == 0;
    if (!ok) {
        int error = errno;
        bool back = PutBack(journal.fd, kJournalHeader, file.fd, offset, header.count, fileSize) &&
                    Fs().unlinkat(dir.fd, journalName.c_str(), 0) == 0;
        // Not put back: the journal stays, and the next open puts it back.
        if (back) SyncFile(dir.fd);
        RaiseErrno(Io::Write, true, error);
    }
    // Failing, this leaves the change whole, only less sure to outlast a
    // power cut (the journal might come back and undo it).
    SyncFile(dir.fd);
}

int16_t ErrorForSystemError(int error, bool writing) { return ErrorFor(error, writing ? Io::Write : Io::Read); }

int32_t LockHolder(int fd) { return HolderOf(fd); }

TerminationSignalsBlocked::TerminationSignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &previous);
}

TerminationSignalsBlocked::~TerminationSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }

}  // namespace pc

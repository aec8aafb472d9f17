#include "cli/list.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "platform/errors.h"
#include "platform/file_calls.h"

namespace cli {

namespace {

struct InputHandle {
    int16_t handle;
    ~InputHandle() { pc::CloseFile(handle); }
};

std::string ReadWhole(const std::string& path) {
    InputHandle file{pc::OpenForInput(path)};
    std::string bytes(size_t(pc::InputSize(file.handle)), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        size_t n = pc::ReadBytes(file.handle, reinterpret_cast<uint8_t*>(bytes.data()) + done, bytes.size() - done);
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    return bytes;
}

// The backup is written through the file services' table of calls, so
// that tests can fail or end it at any call as they do the list's writes.
[[noreturn]] void RaiseBackup(int error) {
    throw BackupFailed{pc::RunTimeError{pc::ErrorForSystemError(error, true), true, error}};
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() { Close(); }
    // Closing never changes errno: it is called on the way out of failures.
    bool Close() {
        if (fd < 0) return true;
        int saved = errno;
        bool ok = pc::Fs().close(std::exchange(fd, -1)) == 0;
        if (ok) errno = saved;
        return ok;
    }
};

bool WriteAll(int fd, std::string_view bytes) {
    for (uint64_t at = 0; !bytes.empty();) {
        ssize_t n = pc::Fs().pwrite(fd, bytes.data(), bytes.size(), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(size_t(n));
        at += uint64_t(n);
    }
    return true;
}

bool Sync(int fd) {
    while (pc::Fs().fsync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Hidden files ".NAME.<pid>-<n>" that a backup killed halfway left behind:
// removed when their writer is gone (or is this process, which writes one
// backup at a time) and they are the user's regular files. Best effort.
void RemoveLeftovers(int dirFd, const std::string& name) {
    const pc::FileCalls& fs = pc::Fs();
    int fd = fs.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    DIR* listing = fs.fdopendir(fd);
    if (!listing) {
        fs.close(fd);
        return;
    }
    const std::string prefix = "." + name + ".";
    std::vector<std::pair<std::string, pid_t>> found;
    while (struct dirent* entry = fs.readdir(listing)) {
        std::string_view rest = entry->d_name;
        if (rest.substr(0, prefix.size()) != prefix) continue;
        rest.remove_prefix(prefix.size());
        size_t dash = rest.find('-');
        if (dash == std::string_view::npos || dash + 1 == rest.size() ||
            rest.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
            continue;
        pid_t pid = 0;
        auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
        if (error != std::errc() || end != rest.data() + dash || pid <= 0) continue;
        found.emplace_back(std::string(entry->d_name), pid);
    }
    fs.closedir(listing);
    for (const auto& [hidden, pid] : found) {
        if (pid != getpid() && (kill(pid, 0) == 0 || errno != ESRCH)) continue;  // alive, or not ours to ask
        struct stat st;
        if (fs.fstatat(dirFd, hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        fs.unlinkat(dirFd, hidden.c_str(), 0);
    }
}

// The backup is written beside the list under a hidden name, synced and
// renamed over the old backup, and then the directory is synced: it is the
// old backup or the new one, whole, and it is on the disk before the list
// is changed. It gets the list's permissions (a private list has a private
// backup) and, where we may, its owner.
void WriteBackup(const std::string& path, std::string_view bytes) {
    pc::TerminationSignalsBlocked untilDone;
    const pc::FileCalls& fs = pc::Fs();
    std::filesystem::path target(path);
    const std::string name = target.filename().string();
    const std::string dirName = target.has_parent_path() ? target.parent_path().string() : ".";
    struct stat list;
    if (fs.fstatat(AT_FDCWD, store::ListPath().c_str(), &list, 0) != 0) {
        if (errno == ENOENT) throw pc::RunTimeError{pc::FileChanged, true};  // removed since it was read
        throw pc::RunTimeError{pc::ErrorForSystemError(errno, false), true, errno};
    }
    Descriptor dir{fs.openat(AT_FDCWD, dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)};
    if (dir.fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        throw BackupFailed{pc::RunTimeError{pc::PathNotFound, true}};
    if (dir.fd < 0) RaiseBackup(errno);
    RemoveLeftovers(dir.fd, name);

    std::string hidden;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        hidden = "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(attempt);
        file.fd = fs.openat(dir.fd, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file.fd < 0 && errno != EEXIST) RaiseBackup(errno);
    }
    if (file.fd < 0) RaiseBackup(EEXIST);
    if (list.st_uid != geteuid() || list.st_gid != getegid())
        fs.fchown(file.fd, list.st_uid, list.st_gid);  // where we may; else it stays ours
    bool ok = fs.fchmod(file.fd, list.st_mode & 0666) == 0 && WriteAll(file.fd, bytes) && Sync(file.fd);
    ok = file.Close() && ok;
    ok = ok && fs.renameat(dir.fd, hidden.c_str(), dir.fd, name.c_str()) == 0;
    if (!ok) {
        int error = errno;
        fs.unlinkat(dir.fd, hidden.c_str(), 0);
        RaiseBackup(error);
    }
    if (!Sync(dir.fd)) RaiseBackup(errno);
}

}  // namespace

ListContents ReadList() {
    std::vector<ListPlace> places;
    std::vector<ListEntry> entries;
    ListContents list = ReadList(places, [&entries](size_t, const store::AddressRecord& record) {
        entries.push_back({record, 0, 0, true});
    });
    for (size_t i = 0; i < places.size(); ++i) {
        entries[i].offset = places[i].offset;
        entries[i].size = places[i].size;
        entries[i].whole = places[i].whole;
    }
    list.entries = std::move(entries);
    return list;
}

ListContents ReadList(std::vector<ListPlace>& places,
                      const std::function<void(size_t index, const store::AddressRecord&)>& visit) {
    ListContents list;
    list.bytes = ReadWhole(store::ListPath());
    store::AddressReader reader;
    reader.keepPlaces = true;
    reader.open();
    store::AddressRecord record;
    while (!reader.atEnd()) {
        ListPlace entry;
        record = store::AddressRecord{};
        try {
            reader.next(record);
        } catch (const pc::RunTimeError& error) {
            if (error.number != pc::InputPastEnd) throw;
            // A record cut short: from where it starts to where reading stopped.
            entry.whole = false;
            entry.offset = list.recordsEnd;
            uint64_t stop = reader.bufferStart + reader.pos;
            entry.size = stop > entry.offset ? stop - entry.offset : 0;
            places.push_back(entry);
            visit(places.size() - 1, record);
            break;
        }
        const store::RecordPlace& place = reader.lastPlace();
        if (!place.whole) throw pc::RunTimeError{pc::ValueTooLong};
        // The reader saw a file of another size or other bytes: it changed
        // between the two reads.
        if (place.fileSize != list.bytes.size() || place.offset + place.bytes.size() > list.bytes.size() ||
            list.bytes.compare(size_t(place.offset), place.bytes.size(), place.bytes) != 0)
            throw pc::RunTimeError{pc::FileChanged};
        entry.offset = place.offset;
        entry.size = place.bytes.size();
        list.recordsEnd = place.offset + place.bytes.size();
        places.push_back(entry);
        visit(places.size() - 1, record);
    }
    return list;
}

std::string ReadListBytes() { return ReadWhole(store::ListPath()); }

bool IsPlainList(std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end && *at != '\x1A') {
        for (int field = 0; field < 6; ++field) {
            if (at == end || *at++ != '"') return false;
            const char* value = at;
            while (at < end && uint8_t(*at) >= 0x20 && *at != '"' && *at != '\x7F') ++at;
            if (size_t(at - value) > store::AddressReader::kMaxValue) return false;
            if (end - at < 3 || at[0] != '"' || at[1] != '\r' || at[2] != '\n') return false;
            at += 3;
        }
        if (end - at < 2 || at[0] != '\r' || at[1] != '\n') return false;
        at += 2;
    }
    for (; at < end; ++at)
        if (*at != '\x1A') return false;
    return true;
}

void ForEachRecord(const std::function<void(const store::AddressRecord&, long, bool, uint64_t)>& visit, CutValues cut) {
    store::AddressReader reader;
    reader.open();
    store::AddressRecord record;
    long number = 0;
    while (!reader.atEnd()) {
        record = store::AddressRecord{};
        try {
            reader.next(record);
        } catch (const pc::RunTimeError& error) {
            if (error.number != pc::InputPastEnd) throw;
            if (reader.recordCut && cut == CutValues::Refuse) throw pc::RunTimeError{pc::ValueTooLong};
            visit(record, ++number, false, reader.bufferStart + reader.pos);
            break;
        }
        if (reader.recordCut && cut == CutValues::Refuse) throw pc::RunTimeError{pc::ValueTooLong};
        visit(record, ++number, true, reader.bufferStart + reader.pos);
    }
}

void ReadThrough() {
    ForEachRecord([](const store::AddressRecord&, long, bool, uint64_t) {});
}

uint64_t ListSize() {
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(store::ListPath(), error);
    return error ? 0 : uint64_t(size);
}

std::string BackupPath() {
    std::filesystem::path list(store::ListPath());
    std::filesystem::path backup = list;
    backup.replace_extension(".bak");
    if (backup == list) backup += ".bak";
    return backup.string();
}

void RewriteList(const ListContents& old, std::string_view replacement) {
    // The backup is written once the list is known to take the change (the
    // same bytes still, not read-only, not in use), so that a refused
    // rewrite leaves liste.bak as it was.
    pc::ReplaceBytes(store::ListPath(), old.bytes.size(), 0, old.bytes, replacement,
                     [&] { WriteBackup(BackupPath(), old.bytes); });
}

}  // namespace cli

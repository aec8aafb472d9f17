#include "cli/list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dos_files.h"
#include "platform/durable_write.h"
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
    struct Directory {
        int fd;
        ~Directory() {
            if (fd >= 0) pc::Fs().close(fd);
        }
    } dir{fs.openat(AT_FDCWD, dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)};
    if (dir.fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        throw BackupFailed{pc::RunTimeError{pc::PathNotFound, true}};
    if (dir.fd < 0) RaiseBackup(errno);
    pc::RemoveDeadWriters(dir.fd, name, geteuid());

    pc::DurableWrite how;
    how.dirFd = dir.fd;
    how.name = name;
    how.openFlags = O_WRONLY | O_NOFOLLOW;
    how.mode = 0600;
    how.placing = pc::Placing::Rename;
    how.prepare = [&list, &fs](int fd) {
        if (list.st_uid != geteuid() || list.st_gid != getegid())
            fs.fchown(fd, list.st_uid, list.st_gid);  // where we may; else it stays ours
        return fs.fchmod(fd, list.st_mode & 0666) == 0;
    };
    pc::DurableResult result = pc::WriteDurably(how, bytes);
    if (result.failed != pc::DurableStep::Done) RaiseBackup(result.error);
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
            uint64_t stop = reader.position();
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
            visit(record, ++number, false, reader.position());
            break;
        }
        if (reader.recordCut && cut == CutValues::Refuse) throw pc::RunTimeError{pc::ValueTooLong};
        visit(record, ++number, true, reader.position());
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

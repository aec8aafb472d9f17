#include "cli/list.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "platform/dos_files.h"
#include "platform/errors.h"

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

struct BackupFault {
    bool armed = false;
    BackupStep step = BackupStep::CreateTemp;
    int error = 0;
} pendingFault;

bool FaultAt(BackupStep step) {
    if (!pendingFault.armed || pendingFault.step != step) return false;
    pendingFault.armed = false;
    if (pendingFault.error < 0) _exit(99);
    errno = pendingFault.error;
    return true;
}

// A request to end the program waits until the backup is whole.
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

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// The backup is written beside the list as a hidden temporary file, synced
// and renamed over the old backup: it is the old backup or the new one.
void WriteBackup(const std::string& path, std::string_view bytes, mode_t mode) {
    TerminationSignalsBlocked untilDone;
    std::filesystem::path target(path);
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::string name(1, '.');
    name += target.filename().string();
    name += '.';
    name += std::to_string(getpid());
    name += ".tmp";
    std::string temp = (dir / name).string();
    if (FaultAt(BackupStep::CreateTemp)) throw pc::RunTimeError{pc::WriteFailed};
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw pc::RunTimeError{pc::WriteFailed};
    bool ok = fchmod(fd, mode & 0666) == 0;
    if (ok && FaultAt(BackupStep::WriteTemp)) {
        int saved = errno;
        WriteAll(fd, bytes.substr(0, bytes.size() / 2));
        errno = saved;
        ok = false;
    }
    ok = ok && WriteAll(fd, bytes);
    ok = ok && !FaultAt(BackupStep::SyncTemp) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && !FaultAt(BackupStep::Rename) && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        throw pc::RunTimeError{pc::WriteFailed};
    }
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}

}  // namespace

ListContents ReadList() {
    ListContents list;
    list.bytes = ReadWhole(store::ListPath());
    store::AddressReader reader;
    reader.keepPlaces = true;
    reader.open();
    while (!reader.atEnd()) {
        ListEntry entry;
        try {
            reader.next(entry.record);
        } catch (const pc::RunTimeError& error) {
            if (error.number != pc::InputPastEnd) throw;
            // A record cut short: from where it starts to where reading stopped.
            entry.whole = false;
            entry.offset = list.recordsEnd;
            uint64_t stop = reader.bufferStart + reader.pos;
            entry.size = stop > entry.offset ? stop - entry.offset : 0;
            list.entries.push_back(std::move(entry));
            break;
        }
        const store::RecordPlace& place = reader.lastPlace();
        // The reader saw a file of another size or other bytes: it changed
        // between the two reads.
        if (place.fileSize != list.bytes.size() || place.offset + place.bytes.size() > list.bytes.size() ||
            list.bytes.compare(size_t(place.offset), place.bytes.size(), place.bytes) != 0)
            throw pc::RunTimeError{pc::FileChanged};
        entry.offset = place.offset;
        entry.size = place.bytes.size();
        list.recordsEnd = place.offset + place.bytes.size();
        list.entries.push_back(std::move(entry));
    }
    return list;
}

void ForEachRecord(const std::function<void(const store::AddressRecord&, long, bool, uint64_t)>& visit) {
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
            visit(record, ++number, false, reader.bufferStart + reader.pos);
            break;
        }
        visit(record, ++number, true, reader.bufferStart + reader.pos);
    }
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
    struct stat st;
    mode_t mode = stat(store::ListPath().c_str(), &st) == 0 ? st.st_mode : 0644;
    // The backup is only worth writing for the file as it still is.
    {
        std::string now;
        try {
            now = ReadWhole(store::ListPath());
        } catch (const pc::RunTimeError& error) {
            if (error.number == pc::FileNotFound) throw pc::RunTimeError{pc::FileChanged};
            throw;
        }
        if (now != old.bytes) throw pc::RunTimeError{pc::FileChanged};
    }
    WriteBackup(BackupPath(), old.bytes, mode);
    pc::ReplaceBytes(store::ListPath(), old.bytes.size(), 0, old.bytes, replacement);
}

void InjectBackupFault(BackupStep step, int error) { pendingFault = BackupFault{true, step, error}; }

}  // namespace cli

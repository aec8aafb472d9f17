/*
 * Puts bytes under a file name by way of a hidden sibling, and clears away siblings that dead
 * writers left. WriteDurably creates the hidden file, fills and syncs it, places it by link or
 * rename, then syncs the directory; a stage starts only when the one before succeeded, and the
 * errno of the failure goes into the result. HiddenName and RemoveDeadWriters must agree on the
 * name pattern, since the second recognises leftovers by parsing what the first builds.
 */
#include "platform/durable_write.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/file_calls.h"

namespace pc {

namespace {

constexpr int kAttempts = 100;

int OpenAt(int dirFd, const char* path, int flags, mode_t mode) {
    int fd;
    do fd = Fs().openat(dirFd, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Closing keeps errno: it is called on the way out of failures.
bool Close(int fd) {
    int saved = errno;
    bool ok = Fs().close(fd) == 0;
    // A failed close keeps its own errno instead, for WriteDurably to report.
    if (ok) errno = saved;
    return ok;
}

constexpr std::string_view kHiddenEnd = ".tmp";

// For liste.dat, process 4711 and attempt 0 this gives .liste.dat.4711-0.tmp; the process number
// lets a later writer ask whether this one still lives.
std::string HiddenName(const std::string& name, int attempt) {
    return SiblingName(name, "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + std::string(kHiddenEnd));
}

}  // namespace

std::string SiblingName(const std::string& name, std::string_view suffix) {
    // Room for the dot and any suffix within a name's 255 bytes; a longer
    // name keeps its start and a hash of the whole, so it stays its own.
    constexpr size_t kKept = 200;
    std::string base = name;
    if (base.size() > kKept) {
        uint64_t hash = 14695981039346656037u;  // FNV-1a
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211u;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        // 183 bytes of the name, the tilde and 16 hex digits make 200 again, which leaves 54 bytes
        // for the suffix after the leading dot.
        base = name.substr(0, kKept - 17) + "~" + hex;
    }
    return "." + base + std::string(suffix);
}

bool WriteFullyAt(int fd, const char* bytes, size_t count, uint64_t offset, size_t* written) {
    size_t done = 0;
    bool ok = true;
    // A short write is carried on where it stopped: of 10 bytes at offset 100 with 6 taken, the
    // next call writes 4 at 106. A count of 0 succeeds without a call.
    while (done < count) {
        ssize_t n = Fs().pwrite(fd, bytes + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // no progress
            ok = false;
            break;
        }
        done += size_t(n);
    }
    if (written) *written = done;
    return ok;
}

bool SyncFile(int fd) {
    while (Fs().fsync(fd) != 0)
        if (errno != EINTR) return false;
    return true;
}

DurableResult WriteDurably(const DurableWrite& how, std::string_view bytes) {
    const FileCalls& fs = Fs();
    DurableResult result;
    auto fail = [&result](DurableStep step, int error) {
        result.failed = step;
        result.error = error;
        return result;
    };

    std::string hidden;
    int fd = -1;
    for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
        hidden = HiddenName(how.name, attempt);
        fd = OpenAt(how.dirFd, hidden.c_str(), how.openFlags | O_CREAT | O_EXCL | O_CLOEXEC, how.mode);
        // O_EXCL refuses a name that is taken, and EEXIST then moves on to the next number; any
        // other error ends the write at once.
        if (fd < 0 && errno != EEXIST) return fail(DurableStep::Create, errno);
    }
    if (fd < 0) return fail(DurableStep::Create, EEXIST);

    // The sync must come before placing, or after a power cut the name could stand there without
    // its bytes.
    bool ok = (!how.prepare || how.prepare(fd)) && WriteFullyAt(fd, bytes.data(), bytes.size(), 0) && SyncFile(fd);
    // Close comes before ok so that it also runs after a failed write; the exchange leaves fd at
    // -1, so the cleanup below does not close it twice.
    if (!how.keepOpen) ok = Close(std::exchange(fd, -1)) && ok;
    DurableStep step = DurableStep::Write;
    if (ok) {
        step = DurableStep::Place;
        ok = how.placing == Placing::Link ? fs.linkat(how.dirFd, hidden.c_str(), how.dirFd, how.name.c_str(), 0) == 0
                                          : fs.renameat(how.dirFd, hidden.c_str(), how.dirFd, how.name.c_str()) == 0;
    }
    if (!ok) {
        int error = errno;
        fs.unlinkat(how.dirFd, hidden.c_str(), 0);
        if (fd >= 0) Close(fd);
        return fail(step, error);
    }
    // Left standing, the hidden name is removed by the next writer.
    if (how.placing == Placing::Link) fs.unlinkat(how.dirFd, hidden.c_str(), 0);
    if (how.syncDirectory && !SyncFile(how.dirFd)) {
        int error = errno;
        if (how.placing == Placing::Link) fs.unlinkat(how.dirFd, how.name.c_str(), 0);
        if (fd >= 0) Close(fd);
        return fail(DurableStep::SyncDirectory, error);
    }
    result.fd = fd;
    return result;
}

void RemoveDeadWriters(int dirFd, const std::string& name, uid_t owner) {
    const FileCalls& fs = Fs();
    // Opened anew because closedir will close this descriptor, while the caller's dirFd is still
    // needed for the removals.
    int fd = OpenAt(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    DIR* listing = fs.fdopendir(fd);
    if (!listing) {
        Close(fd);
        return;
    }
    const std::string prefix = SiblingName(name, ".");
    auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::vector<std::pair<std::string, pid_t>> found;
    while (struct dirent* entry = fs.readdir(listing)) {
        std::string_view hidden = entry->d_name;
        if (hidden.substr(0, prefix.size()) != prefix) continue;
        std::string_view rest = hidden.substr(prefix.size());
        // Only what HiddenName makes: a name of the user's own that merely
        // looks like one (".liste.dat.2026-12") is no leftover.
        if (rest.size() <= kHiddenEnd.size() || rest.substr(rest.size() - kHiddenEnd.size()) != kHiddenEnd) continue;
        rest.remove_suffix(kHiddenEnd.size());
        size_t dash = rest.find('-');
        if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) continue;
        pid_t pid = 0;
        auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
        // A number too large for pid_t gives an error, and 0 is refused because kill would take it
        // for the caller's own process group.
        if (error != std::errc() || pid <= 0) continue;
        found.emplace_back(std::string(hidden), pid);
    }
    fs.closedir(listing);
    for (const auto& [hidden, pid] : found) {
        // Signal 0 only tests whether the process exists; a refusal such as EPERM means that it
        // does, so only ESRCH marks a dead writer.
        if (pid != getpid() && (kill(pid, 0) == 0 || errno != ESRCH)) continue;  // alive, or not ours to ask
        struct stat st;
        if (fs.fstatat(dirFd, hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_uid != geteuid() && st.st_uid != owner) continue;
        fs.unlinkat(dirFd, hidden.c_str(), 0);
    }
}

}  // namespace pc

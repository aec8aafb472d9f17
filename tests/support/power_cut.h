// What a power cut leaves of the files a process changed, in the strict
// model: a file holds what it held at its last fsync, a directory the names
// it had at its last fsync; every byte written and every name made,
// renamed or removed since is gone. What was there when first seen counts
// as on the disk. The calls of the table (file_calls.h) tell the model what
// they are about to change and what they synced; Cut() then puts the files
// and directories back as the disk would have them after the cut.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace testing_support {

class DiskAfterPowerCut {
public:
    // Before a call that makes, renames or removes a name in the directory
    // of path (relative to dirFd).
    void BeforeNameChange(int dirFd, const char* path) {
        std::string p = path;
        size_t slash = p.rfind('/');
        std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
        int fd = ::openat(dirFd, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st;
        if (::fstat(fd, &st) != 0 || dirs_.count(KeyOf(st))) {
            ::close(fd);
            return;
        }
        Directory& dir = dirs_[KeyOf(st)];
        dir.fd = fd;
        dir.durable = Names(fd, true);
    }

    // Before a call that changes a file's bytes or length.
    void BeforeContentChange(int fd) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) Track(fd, st);
    }

    // After an fsync that succeeded.
    void Synced(int fd) {
        struct stat st;
        if (::fstat(fd, &st) != 0) return;
        if (S_ISREG(st.st_mode)) {
            if (!files_.count(KeyOf(st))) return;  // never changed: as it was
            files_[KeyOf(st)].durable = Content(fd);
        } else if (S_ISDIR(st.st_mode)) {
            auto dir = dirs_.find(KeyOf(st));
            if (dir != dirs_.end()) dir->second.durable = Names(dir->second.fd, true);
        }
    }

    // The power cut: every file and directory seen back as the disk has it.
    void Cut() {
        for (auto& [key, file] : files_) {
            if (Content(file.kept) == file.durable) continue;
            int fd = ::open(("/proc/self/fd/" + std::to_string(file.kept)).c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || !WriteAll(fd, file.durable) || ::ftruncate(fd, off_t(file.durable.size())) != 0)
                std::fprintf(stderr, "power cut: a file could not be put back\n");
            if (fd >= 0) ::close(fd);
        }
        std::map<Key, std::pair<int, std::string>> remade;  // a name that each file got back
        for (auto& [dirKey, dir] : dirs_) {
            const std::map<std::string, Key> now = Names(dir.fd, false);
            for (const auto& [name, key] : now) {
                auto was = dir.durable.find(name);
                if (was == dir.durable.end() || was->second != key) ::unlinkat(dir.fd, name.c_str(), 0);
            }
            for (const auto& [name, key] : dir.durable) {
                auto is = now.find(name);
                if (is != now.end() && is->second == key) continue;
                auto other = remade.find(key);
                if (other != remade.end()) {
                    ::linkat(other->second.first, other->second.second.c_str(), dir.fd, name.c_str(), 0);
                    continue;
                }
                const File& file = files_[key];
                int fd = ::openat(dir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file.mode);
                if (fd < 0 || !WriteAll(fd, file.durable) || ::fchmod(fd, file.mode) != 0)
                    std::fprintf(stderr, "power cut: %s could not be put back\n", name.c_str());
                if (fd >= 0) ::close(fd);
                remade[key] = {dir.fd, name};
            }
        }
    }

private:
    using Key = std::pair<dev_t, ino_t>;
    static Key KeyOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

    struct File {
        int kept = -1;  // holds the inode, so that its number is not given to another file meanwhile
        mode_t mode = 0600;
        std::string durable;
    };
    struct Directory {
        int fd = -1;
        std::map<std::string, Key> durable;  // its regular files
    };

    void Track(int fd, const struct stat& st) {
        if (files_.count(KeyOf(st))) return;
        File& file = files_[KeyOf(st)];
        file.kept = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_PATH | O_CLOEXEC);
        file.mode = st.st_mode & 07777;
        file.durable = Content(fd);
    }

    // The directory's regular files; `track`: each one seen first as it is now.
    std::map<std::string, Key> Names(int dirFd, bool track) {
        std::map<std::string, Key> names;
        int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!listing) {
            if (fd >= 0) ::close(fd);
            return names;
        }
        while (struct dirent* entry = ::readdir(listing)) {
            struct stat st;
            if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
            names[entry->d_name] = KeyOf(st);
            if (track && !files_.count(KeyOf(st))) {
                int file = ::openat(dirFd, entry->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
                if (file >= 0) Track(file, st);
                if (file >= 0) ::close(file);
            }
        }
        ::closedir(listing);
        return names;
    }

    // What the file behind fd holds (opened anew: fd may be write-only or a path).
    static std::string Content(int fd) {
        std::string bytes;
        int in = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return bytes;
        char chunk[65536];
        for (ssize_t n; (n = ::read(in, chunk, sizeof chunk)) > 0;) bytes.append(chunk, size_t(n));
        ::close(in);
        return bytes;
    }

    static bool WriteAll(int fd, const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    std::map<Key, File> files_;
    std::map<Key, Directory> dirs_;
};

}  // namespace testing_support

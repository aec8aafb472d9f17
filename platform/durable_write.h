// A file written so that it is there whole, or not at all, after a crash
// or a power cut: its bytes go to a hidden file beside it (".NAME.<pid>-<n>.tmp"),
// are synced, and only then does the hidden file get the name, by a link
// (the name must be free) or a rename (over what has it); then the
// directory is synced. Every call goes through the table of
// platform/file_calls.h.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pc {

enum class Placing {
    Link,    // the name must still be free: EEXIST when something took it meanwhile
    Rename,  // over whatever has the name
};

struct DurableWrite {
    int dirFd = -1;     // the directory, opened for reading so that it can be synced
    std::string name;   // the file's name in it
    int openFlags = 0;  // the access and more, besides O_CREAT | O_EXCL | O_CLOEXEC
    mode_t mode = 0600;
    Placing placing = Placing::Rename;
    bool syncDirectory = true;
    bool keepOpen = false;  // the file stays open (its descriptor in the result), else it is closed before placing
    // Runs on the hidden file before its bytes are written (owner, mode);
    // false, with errno set, fails the write.
    std::function<bool(int fd)> prepare;
};

enum class DurableStep { Done, Create, Write, Place, SyncDirectory };

// The step that failed and its errno. A failure before the name was placed
// leaves no hidden file behind; one of the directory's sync after a link
// takes the name away again (it might not outlast a power cut, and is then
// better not there), after a rename it leaves the file in place.
struct DurableResult {
    DurableStep failed = DurableStep::Done;
    int error = 0;
    int fd = -1;  // keepOpen and done: the file
};

DurableResult WriteDurably(const DurableWrite& how, std::string_view bytes);

// The name of a file of ours beside `name`: "." + name + suffix
// (".liste.dat.journal"); a name too long to take the suffix within a
// directory entry's 255 bytes is shortened to its start and a hash of it.
std::string SiblingName(const std::string& name, std::string_view suffix);

// Removes hidden files ".NAME.<pid>-<n>.tmp" that a writer killed halfway left
// in the directory, once their writer is gone (or is this process, which
// writes one at a time), and when they are regular files of the user or of
// `owner`. Best effort.
void RemoveDeadWriters(int dirFd, const std::string& name, uid_t owner);

// Writes all count bytes at offset; `written` tells how many made it.
bool WriteFullyAt(int fd, const char* bytes, size_t count, uint64_t offset, size_t* written = nullptr);

// fsync, again where a signal cut it short.
bool SyncFile(int fd);

}  // namespace pc

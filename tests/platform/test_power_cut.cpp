// What the tests' power cut leaves of a directory, and that a durable
// write outlasts it: bytes not synced are lost, names not synced with
// their directory too; a process that merely ends loses nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/durable_write.h"
#include "platform/file_calls.h"
#include "tests/support/file_calls.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using Files = std::map<std::string, std::string>;
using testing_support::Crash;

// Bare names in the cases and "." here both resolve against the current directory, so this sees
// the files that the case worked on. A file for which Slurp yields no value is listed with empty
// contents.
Files InDirectory() {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = testing_support::Slurp(entry.path().string()).value_or("");
    return files;
}

// The mode 0644 takes effect only when flags contains O_CREAT; opening an existing file leaves its
// permissions alone.
int Open(const char* name, int flags) { return pc::Fs().openat(AT_FDCWD, name, flags | O_CLOEXEC, 0644); }

// Each write starts at offset 0 and does not truncate, so a second one replaces the first: "new"
// then "NEW" leaves "NEW", not "newNEW". The function must return void because ASSERT_EQ returns
// from it on failure.
void Write(int fd, const std::string& bytes) {
    ASSERT_EQ(pc::Fs().pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
}

// Syncing the directory makes its names durable, not the contents of the files they lead to.
void SyncDirectory() {
    int dir = Open(".", O_RDONLY | O_DIRECTORY);
    pc::Fs().fsync(dir);
    pc::Fs().close(dir);
}

// The directory descriptor is opened here and stays open across the durable write, which resolves
// the name against it, and is closed here afterwards.
void WriteDurably(const char* name, pc::Placing placing) {
    int dir = Open(".", O_RDONLY | O_DIRECTORY);
    pc::DurableWrite how;
    how.dirFd = dir;
    how.name = name;
    how.openFlags = O_WRONLY;
    how.placing = placing;
    // _exit ends the process at once, without exit handlers or flushing of stdio buffers.
    if (pc::WriteDurably(how, "new").failed != pc::DurableStep::Done) _exit(1);
    pc::Fs().close(dir);
}

TEST(PowerCut, KeepsWhatWasSyncedAndNothingElse) {
    const Files before = {{"a.txt", "old"}, {"b.txt", "other"}};
    struct Case {
        const char* what;
        std::function<void()> run;
        // The first holds everything the calls did, synced or not; the second only what had been
        // synced by the end of the case.
        Files afterProcessEnds, afterPowerCut;
    } cases[] = {
        {"written, not synced",
         [] {
             int fd = Open("a.txt", O_WRONLY);
             Write(fd, "new");
             pc::Fs().close(fd);
         },
         {{"a.txt", "new"}, {"b.txt", "other"}},
         before},
        {"written and synced, then written again",
         [] {
             // There is no O_TRUNC, but "old" and "new" are both three bytes long, so nothing of
             // the old text remains.
             int fd = Open("a.txt", O_WRONLY);
             Write(fd, "new");
             pc::Fs().fsync(fd);
             Write(fd, "NEW");
             pc::Fs().close(fd);
         },
         {{"a.txt", "NEW"}, {"b.txt", "other"}},
         {{"a.txt", "new"}, {"b.txt", "other"}}},
        {"cut shorter, not synced",
         [] {
             int fd = Open("a.txt", O_WRONLY);
             // One byte of "old" is left, "o"; the new length is lost in a power cut just as
             // unsynced bytes are.
             pc::Fs().ftruncate(fd, 1);
             pc::Fs().close(fd);
         },
         {{"a.txt", "o"}, {"b.txt", "other"}},
         before},
        {"a new file synced, its directory not",
         [] {
             int fd = Open("c.txt", O_WRONLY | O_CREAT | O_EXCL);
             Write(fd, "new");
             // This secures the bytes but not the name, so after the cut c.txt is missing
             // altogether.
             pc::Fs().fsync(fd);
             pc::Fs().close(fd);
         },
         {{"a.txt", "old"}, {"b.txt", "other"}, {"c.txt", "new"}},
         before},
        {"a new file in a synced directory, itself not synced",
         [] {
             int fd = Open("c.txt", O_WRONLY | O_CREAT | O_EXCL);
             Write(fd, "new");
             // The reverse of the case before: the name c.txt is kept, but its bytes were never
             // synced, so the file comes back empty.
             SyncDirectory();
             pc::Fs().close(fd);
         },
         {{"a.txt", "old"}, {"b.txt", "other"}, {"c.txt", "new"}},
         {{"a.txt", "old"}, {"b.txt", "other"}, {"c.txt", ""}}},
        {"renamed over, the directory not synced",
         [] { pc::Fs().renameat(AT_FDCWD, "b.txt", AT_FDCWD, "a.txt"); },
         {{"a.txt", "other"}},
         before},
        {"renamed over, the directory synced",
         [] {
             pc::Fs().renameat(AT_FDCWD, "b.txt", AT_FDCWD, "a.txt");
             // Both names lie in this directory, so one sync secures the loss of b.txt together
             // with the new a.txt.
             SyncDirectory();
         },
         {{"a.txt", "other"}},
         {{"a.txt", "other"}}},
        {"removed, the directory not synced",
         [] { pc::Fs().unlinkat(AT_FDCWD, "a.txt", 0); },
         {{"b.txt", "other"}},
         before},
        {"linked, the directory not synced",
         [] { pc::Fs().linkat(AT_FDCWD, "a.txt", AT_FDCWD, "c.txt", 0); },
         {{"a.txt", "old"}, {"b.txt", "other"}, {"c.txt", "old"}},
         before},
        {"a durable write over a file",
         [] { WriteDurably("a.txt", pc::Placing::Rename); },
         {{"a.txt", "new"}, {"b.txt", "other"}},
         {{"a.txt", "new"}, {"b.txt", "other"}}},
        {"a durable write of a new file",
         [] { WriteDurably("c.txt", pc::Placing::Link); },
         {{"a.txt", "old"}, {"b.txt", "other"}, {"c.txt", "new"}},
         {{"a.txt", "old"}, {"b.txt", "other"}, {"c.txt", "new"}}},
    };
    for (const Case& c : cases) {
        for (Crash crash : {Crash::ProcessEnds, Crash::PowerCut}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(testing_support::NameOf(crash));
            // Declared inside the inner loop so that both kinds of crash start from a new
            // directory holding only the files of before.
            testing_support::TempDir dir;
            for (const auto& [name, bytes] : before) testing_support::Spit(name, bytes);
            EXPECT_FALSE(testing_support::CrashedAtCall(0, c.run, crash));  // the cut comes once it ran through
            // Comparing whole maps also catches a stray extra file or a missing one, not just
            // wrong contents.
            EXPECT_EQ(InDirectory(), crash == Crash::PowerCut ? c.afterPowerCut : c.afterProcessEnds);
        }
    }
}

}  // namespace

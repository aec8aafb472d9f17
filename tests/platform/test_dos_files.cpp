// DOS file handles: snapshot reading, the append position, all-or-nothing
// writes and the directory lock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/errors.h"
#include "platform/script_host.h"
#include "tests/support/file_calls.h"
#include "tests/support/files.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/run_time_error.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Slurp;
using testing_support::Spit;

using testing_support::TempDir;

void Prepare(const std::optional<std::string>& initial) {
    if (initial) Spit("f.dat", *initial);
}

// Reads the whole snapshot in small pieces, so that pieces straddle the point
// where the bytes start coming from the saved tail.
std::string ReadAll(int16_t handle) {
    std::string all;
    uint8_t piece[3];
    while (size_t n = pc::ReadBytes(handle, piece, sizeof piece)) all.append(reinterpret_cast<char*>(piece), n);
    return all;
}

void Append(const std::string& path, const std::vector<std::string>& writes) {
    struct Handle {
        int16_t number;
        ~Handle() { pc::CloseFile(number); }
    } handle{pc::OpenForAppend(path)};
    for (const std::string& bytes : writes) pc::WriteWhole(handle.number, bytes);
}

using testing_support::ErrorIn;
using testing_support::ErrorOf;

bool DirectoryLockFree() {
    int fd = open(".", O_RDONLY | O_DIRECTORY);
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

TEST(DosFiles, OpenForInputErrors) {
    struct Case {
        const char* what;
        void (*setup)();
        const char* path;
        int16_t error;
    } cases[] = {
        {"missing file", [] {}, "f.dat", pc::FileNotFound},
        {"missing directory", [] {}, "nodir/f.dat", pc::FileNotFound},
        {"file used as directory", [] { Spit("plain", "x"); }, "plain/f.dat", pc::FileNotFound},
        {"directory", [] { std::filesystem::create_directory("f.dat"); }, "f.dat", pc::PathFileAccessError},
        {"fifo", [] { mkfifo("f.dat", 0600); }, "f.dat", pc::PathFileAccessError},
        {"link to a device", [] { symlink("/dev/zero", "f.dat"); }, "f.dat", pc::PathFileAccessError},
        {"link to nothing", [] { symlink("gone", "f.dat"); }, "f.dat", pc::FileNotFound},
        {"link loop", [] { symlink("f.dat", "f.dat"); }, "f.dat", pc::PathFileAccessError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.setup();
        EXPECT_EQ(ErrorOf([&] { pc::OpenForInput(c.path); }), c.error);
    }
}

TEST(DosFiles, AppendPosition) {
    const std::string far = "x\x1A" + std::string(300, 'y');
    const std::string window = std::string(10, 'a') + "\x1A" + std::string(255, 'b');  // mark 256th from the end
    const std::string beyond = std::string(10, 'a') + "\x1A" + std::string(256, 'b');  // mark 257th from the end
    struct Case {
        const char* what;
        std::optional<std::string> initial;
        std::vector<std::string> writes;
        std::string expected;
    } cases[] = {
        {"missing file is created", std::nullopt, {"AB"}, "AB"},
        {"end of file", "xyz", {"AB"}, "xyzAB"},
        {"mark as last byte", "xyz\x1A", {"AB"}, "xyzAB"},
        {"first mark, longer tail cut off", "xyz\x1A\x1Along tail", {"AB"}, "xyzAB"},
        {"mark far from the end is data", far, {"AB"}, far + "AB"},
        {"mark 256th from the end", window, {"AB"}, std::string(10, 'a') + "AB"},
        {"mark 257th from the end", beyond, {"AB"}, beyond + "AB"},
        {"several writes per handle", "xyz\x1Atail", {"A", "BC"}, "xyzABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Prepare(c.initial);
        Append("f.dat", c.writes);
        EXPECT_EQ(Slurp("f.dat"), c.expected);
    }
}

TEST(DosFiles, ReaderSeesTheFileAsOpened) {
    struct Case {
        const char* what;
        std::string initial, appended, after;
    } cases[] = {
        {"plain end", "record one", "record two", "record onerecord two"},
        {"mark, append shorter than the tail", "rec\x1Along old tail", "new", "recnew"},
        {"mark, append longer than the tail", "rec\x1Ax", "a longer record", "reca longer record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Spit("f.dat", c.initial);
        int16_t reader = pc::OpenForInput("f.dat");
        Append("f.dat", {c.appended});
        EXPECT_EQ(ReadAll(reader), c.initial);
        pc::CloseFile(reader);
        EXPECT_EQ(Slurp("f.dat"), c.after);
    }
}

TEST(DosFiles, FailedWriteLeavesFileAsItWas) {
    const std::string record = "\"NAME\"\r\n\"VORNAME\"\r\n\r\n";
    struct Case {
        const char* what;
        std::optional<std::string> initial;
        const char* failing;  // the call that fails, the first time
        long which;           // which of them
        size_t shortWrites;   // each write takes at most this many bytes
        int error;
        int16_t raised;
        std::string expected;  // after a second, successful write
    } cases[] = {
        {"new file, nothing written", std::nullopt, "pwrite", 1, 0, ENOSPC, pc::DiskFull, record},
        {"part written at the end", "old", "pwrite", 2, 10, ENOSPC, pc::DiskFull, "old" + record},
        {"part written into a longer tail", "old\x1A" + std::string(40, 't'), "pwrite", 2, 10, EIO, pc::DiskWriteError,
         "old" + record},
        {"written past a short tail", "old\x1Att", "pwrite", 2, 10, EFBIG, pc::DiskFull, "old" + record},
        {"everything written, then the sync failed", "old\x1Att", "fsync", 1, 0, EIO, pc::DiskWriteError,
         "old" + record},
        {"the tail could not be cut", "old\x1A" + std::string(40, 't'), "ftruncate", 1, 0, EIO, pc::DiskWriteError,
         "old" + record},
        {"a new file's directory could not be synced", std::nullopt, "fsync", 2, 0, EIO, pc::DiskWriteError, record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Prepare(c.initial);
        int16_t handle = pc::OpenForAppend("f.dat");
        {
            testing_support::RecordedFileCalls calls(c.which, c.error, false, c.failing);
            testing_support::CallLog().shortWrites = c.shortWrites;
            pc::RunTimeError error = ErrorIn([&] { pc::WriteWhole(handle, record); });
            EXPECT_EQ(error.number, c.raised);
            EXPECT_TRUE(error.saving);
        }
        EXPECT_EQ(Slurp("f.dat"), c.initial);
        // The handle is intact: the same record can be written again.
        pc::WriteWhole(handle, record);
        pc::CloseFile(handle);
        EXPECT_EQ(Slurp("f.dat"), c.expected);
    }
}

TEST(DosFiles, FailedFirstWriteLeavesNoFile) {
    TempDir dir;
    int16_t handle = pc::OpenForAppend("f.dat");
    {
        testing_support::RecordedFileCalls calls(1, ENOSPC, false, "pwrite");
        EXPECT_THROW(pc::WriteWhole(handle, "record"), pc::RunTimeError);
    }
    pc::CloseFile(handle);
    EXPECT_FALSE(std::filesystem::exists("f.dat"));
    EXPECT_EQ(ErrorOf([] { pc::OpenForInput("f.dat"); }), pc::FileNotFound);
}

TEST(DosFiles, AppendHoldsTheDirectoryLockUntilClose) {
    TempDir dir;
    Spit("f.dat", "abc");
    int16_t reader = pc::OpenForInput("f.dat");
    EXPECT_TRUE(DirectoryLockFree());  // a reader locks only while it opens
    int16_t writer = pc::OpenForAppend("f.dat");
    EXPECT_FALSE(DirectoryLockFree());
    // Opening in the same process meanwhile must not wait for its own lock.
    int16_t second = pc::OpenForInput("f.dat");
    EXPECT_EQ(ReadAll(second), "abc");
    pc::CloseFile(second);
    pc::CloseFile(writer);
    EXPECT_TRUE(DirectoryLockFree());
    EXPECT_EQ(ReadAll(reader), "abc");
    pc::CloseFile(reader);
}

TEST(DosFiles, ClosedAndUnknownHandles) {
    TempDir dir;
    Spit("f.dat", "abc");
    int16_t handle = pc::OpenForInput("f.dat");
    pc::CloseFile(handle);
    pc::CloseFile(handle);  // a second close does nothing
    pc::CloseFile(999);
    uint8_t byte;
    EXPECT_EQ(ErrorOf([&] { pc::ReadBytes(handle, &byte, 1); }), pc::BadFileNumber);
    EXPECT_EQ(ErrorOf([&] { pc::WriteWhole(handle, "x"); }), pc::BadFileNumber);
}

// ---- Rewriting by rename ----------------------------------------------------------

// Names in the directory other than f.dat: a temporary file left behind.
std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename() != "f.dat") names.push_back(entry.path().filename().string());
    return names;
}

const std::string kOld = "head|"
                         "middle"
                         "|tail\x1Ajunk";

TEST(DosFiles, ReplaceBytesKeepsEveryOtherByteAndTheMode) {
    struct Case {
        const char* what;
        uint64_t offset;
        std::string expected, replacement, after;
    } cases[] = {
        {"same length", 5, "middle", "MIDDLE", "head|MIDDLE|tail\x1Ajunk"},
        {"longer", 5, "middle", "a longer middle", "head|a longer middle|tail\x1Ajunk"},
        {"shorter, at the start", 0, "head|", "", "middle|tail\x1Ajunk"},
        {"up to the end, tail included", 11, "|tail\x1Ajunk", "|end", "head|middle|end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Spit("f.dat", kOld);
        ASSERT_EQ(chmod("f.dat", 0640), 0);
        pc::ReplaceBytes("f.dat", kOld.size(), c.offset, c.expected, c.replacement);
        EXPECT_EQ(Slurp("f.dat"), c.after);
        struct stat st;
        ASSERT_EQ(stat("f.dat", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST(DosFiles, ReplaceBytesWritesNothingWhenTheFileChanged) {
    struct Case {
        const char* what;
        std::optional<std::string> now;  // the file when the replace comes
    } cases[] = {
        {"an append since", kOld.substr(0, 16) + "more"},
        {"same size, other bytes", "head|MIDDLE|tail\x1Ajunk"},
        {"cut short", "head|mid"},
        {"removed", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Prepare(c.now);
        EXPECT_EQ(ErrorOf([] { pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "X"); }), pc::FileChanged);
        EXPECT_EQ(Slurp("f.dat"), c.now);
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST(DosFiles, InputSizeIsTheSnapshotsSize) {
    TempDir dir;
    Spit("f.dat", "abc\x1Atail");
    int16_t handle = pc::OpenForInput("f.dat");
    Append("f.dat", {"more bytes"});
    EXPECT_EQ(pc::InputSize(handle), 8u);
    pc::CloseFile(handle);
    EXPECT_EQ(pc::InputSize(handle), 0u);
}

// ---- What a write is refused for ---------------------------------------------------

struct stat StatOf(const char* path, bool follow = true) {
    struct stat st {};
    if (follow)
        stat(path, &st);
    else
        lstat(path, &st);
    return st;
}

// Runs action as user and group 65534 (nobody) in a child; its error number.
int16_t ErrorAsNobody(const std::function<void()>& action) {
    pid_t child = fork();
    if (child == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(255);
        _exit(ErrorOf(action));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? int16_t(WEXITSTATUS(status)) : int16_t(-1);
}

TEST(DosFiles, AWriteIsRefusedForItsCauseAndChangesNothing) {
    struct Case {
        const char* what;
        void (*setup)();
        const char* path;
        int16_t error;
    } cases[] = {
        {"read-only file, also for root", [] { Spit("f.dat", kOld), chmod("f.dat", 0444); }, "f.dat", pc::ReadOnlyFile},
        {"directory", [] { std::filesystem::create_directory("f.dat"); }, "f.dat", pc::PathFileAccessError},
        {"fifo, without waiting for a writer", [] { mkfifo("f.dat", 0600); }, "f.dat", pc::PathFileAccessError},
        {"link to a device", [] { symlink("/dev/zero", "f.dat"); }, "f.dat", pc::PathFileAccessError},
        {"link to nothing", [] { symlink("gone", "f.dat"); }, "f.dat", pc::PathFileAccessError},
        {"missing directory", [] {}, "nodir/f.dat", pc::PathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.setup();
        // (Reading a FIFO here would wait for a writer.)
        auto contents = [&] { return std::filesystem::is_regular_file(c.path) ? Slurp(c.path) : std::nullopt; };
        const std::optional<std::string> before = contents();
        pc::RunTimeError append = ErrorIn([&] { pc::CloseFile(pc::OpenForAppend(c.path)); });
        EXPECT_EQ(append.number, c.error);
        EXPECT_TRUE(append.saving);
        pc::RunTimeError replace = ErrorIn([&] { pc::ReplaceBytes(c.path, kOld.size(), 5, "middle", "MIDDLE"); });
        EXPECT_EQ(replace.number, c.error);
        EXPECT_TRUE(replace.saving);
        EXPECT_EQ(contents(), before);
        EXPECT_TRUE(Leftovers().empty());
        EXPECT_FALSE(std::filesystem::exists("gone")) << "nothing is created through a link";
    }
}

TEST(DosFiles, WhatTheUserMayNotDoIsToldAsSuch) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ASSERT_EQ(chmod(".", 0777), 0);
    Spit("f.dat", kOld);
    ASSERT_EQ(chmod("f.dat", 0600), 0);
    EXPECT_EQ(ErrorAsNobody([] { pc::OpenForInput("f.dat"); }), pc::PermissionDenied);
    EXPECT_EQ(ErrorAsNobody([] { pc::OpenForAppend("f.dat"); }), pc::PermissionDenied);
    EXPECT_EQ(ErrorAsNobody([] { pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE"); }),
              pc::PermissionDenied);
    // No file yet, in a directory the user may not write to.
    ASSERT_EQ(chmod(".", 0755), 0);
    EXPECT_EQ(ErrorAsNobody([] { Append("new.dat", {"x"}); }), pc::PermissionDenied);
    EXPECT_EQ(Slurp("f.dat"), kOld);
    EXPECT_FALSE(std::filesystem::exists("new.dat"));
}

// ---- Rewriting in place ------------------------------------------------------------

TEST(DosFiles, ReplaceBytesKeepsTheFileItsLinksOwnerAndMode) {
    const bool root = geteuid() == 0;
    const std::string after = "head|MIDDLE|tail\x1Ajunk";
    struct Case {
        const char* what;
        const char* name;  // what ReplaceBytes is given
        void (*setup)();
    } cases[] = {
        {"plain file", "f.dat", [] { Spit("f.dat", kOld); }},
        {"symbolic link", "link.dat",
         [] {
             Spit("f.dat", kOld);
             symlink("f.dat", "link.dat");
         }},
        {"second hard link", "link.dat",
         [] {
             Spit("f.dat", kOld);
             link("f.dat", "link.dat");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.setup();
        ASSERT_EQ(chmod("f.dat", 0640), 0);
        if (root) {
            ASSERT_EQ(chown("f.dat", 1234, 4321), 0);
        }
        const struct stat before = StatOf("f.dat");
        const struct stat link = StatOf(c.name, false);
        pc::ReplaceBytes(c.name, kOld.size(), 5, "middle", "MIDDLE");
        EXPECT_EQ(Slurp("f.dat"), after);
        EXPECT_EQ(Slurp(c.name), after);
        const struct stat now = StatOf("f.dat");
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(now.st_nlink, before.st_nlink);
        EXPECT_EQ(now.st_mode, before.st_mode);
        EXPECT_EQ(now.st_uid, before.st_uid);
        EXPECT_EQ(now.st_gid, before.st_gid);
        EXPECT_EQ(StatOf(c.name, false).st_mode, link.st_mode) << "a link stays a link";
        EXPECT_EQ(Leftovers().size(), std::string(c.name) == "f.dat" ? 0u : 1u);
    }
}

TEST(DosFiles, NothingIsChangedInPlaceUnderAnOpenReader) {
    TempDir dir;
    Spit("f.dat", kOld);
    int16_t reader = pc::OpenForInput("f.dat");
    EXPECT_EQ(ErrorOf([] { pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE"); }), pc::FileInUse);
    EXPECT_EQ(Slurp("f.dat"), kOld);
    pc::CloseFile(reader);

    // Appending far back, before the bytes every snapshot keeps: the same.
    const std::string far = "old\x1A" + std::string(300, 'x');
    Spit("f.dat", far);
    reader = pc::OpenForInput("f.dat");
    int16_t writer = pc::OpenForAppend("f.dat");
    EXPECT_EQ(ErrorOf([&] { pc::SetAppendPosition(writer, 3); }), pc::FileInUse);
    pc::SetAppendPosition(writer, far.size());  // at the end, as always
    pc::WriteWhole(writer, "new");
    pc::CloseFile(writer);
    EXPECT_EQ(ReadAll(reader), far);
    pc::CloseFile(reader);
    writer = pc::OpenForAppend("f.dat");
    pc::SetAppendPosition(writer, 3);
    pc::WriteWhole(writer, "new");
    pc::CloseFile(writer);
    EXPECT_EQ(Slurp("f.dat"), "oldnew");

    // From the mark among the last 256 bytes on, every reader has its own copy.
    const std::string near = "old" + std::string(10, 'a') + "\x1A" + std::string(20, 'b');
    Spit("f.dat", near);
    reader = pc::OpenForInput("f.dat");
    writer = pc::OpenForAppend("f.dat");
    pc::SetAppendPosition(writer, 13);
    pc::WriteWhole(writer, "new");
    pc::CloseFile(writer);
    EXPECT_EQ(ReadAll(reader), near);
    pc::CloseFile(reader);
    EXPECT_EQ(Slurp("f.dat"), "old" + std::string(10, 'a') + "new");
}

// ---- Every call failing, and a crash at every call ---------------------------------

struct Operation {
    const char* what;
    std::optional<std::string> before;
    std::function<void()> run;
    std::string after;
    std::optional<std::string> between;  // what a crash may also leave, reading as `before` or `after`
};

std::vector<Operation> Operations() {
    const std::string tail = "old\x1A" + std::string(40, 't');
    const std::string far = "old\x1A" + std::string(300, 'x');
    auto appendAt = [](uint64_t offset) {
        return [offset] {
            int16_t handle = pc::OpenForAppend("f.dat");
            struct Close {
                int16_t handle;
                ~Close() { pc::CloseFile(handle); }
            } close{handle};
            pc::SetAppendPosition(handle, offset);
            pc::WriteWhole(handle, "record");
        };
    };
    auto replace = [](uint64_t offset, std::string expected, std::string replacement) {
        return [=] { pc::ReplaceBytes("f.dat", kOld.size(), offset, expected, replacement); };
    };
    return {
        {"append to a new file", std::nullopt, [] { Append("f.dat", {"record"}); }, "record", std::nullopt},
        {"append at the end", "old", [] { Append("f.dat", {"record"}); }, "oldrecord", std::nullopt},
        // The tail is cut once the record is synced, an end mark behind it meanwhile.
        {"append over a long tail", tail, [] { Append("f.dat", {"record"}); }, "oldrecord",
         "oldrecord\x1A" + std::string(34, 't')},
        {"append far back", far, appendAt(3), "oldrecord", "oldrecord\x1A" + std::string(294, 'x')},
        {"replace, same length", kOld, replace(5, "middle", "MIDDLE"), "head|MIDDLE|tail\x1Ajunk", std::nullopt},
        {"replace, longer", kOld, replace(5, "middle", "a longer middle"), "head|a longer middle|tail\x1Ajunk",
         std::nullopt},
        {"replace, shorter", kOld, replace(5, "middle", "m"), "head|m|tail\x1Ajunk", std::nullopt},
        {"rewrite the whole file", kOld, replace(0, kOld, "all new"), "all new", std::nullopt},
    };
}

bool IsOneOf(const std::optional<std::string>& file, const Operation& op) {
    return file == op.before || file == op.after || (op.between && file == op.between);
}

TEST(DosFiles, EveryFailingCallLeavesTheOldOrTheNewContent) {
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.what);
        long calls = 0;
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            TempDir dir;
            Prepare(op.before);
            pc::RunTimeError error{0};
            std::vector<std::string> log;
            {
                testing_support::RecordedFileCalls failing(n, EIO);
                error = ErrorIn(op.run);
                calls = testing_support::CallLog().count;
                log = testing_support::CallLog().calls;
            }
            if (calls < n) break;  // ran through before the n-th call
            // Told exactly when nothing was kept; never a printer's error.
            if (error.number != 0) {
                EXPECT_EQ(Slurp("f.dat"), op.before) << log[size_t(n - 1)];
                EXPECT_TRUE(error.saving);
                EXPECT_NE(error.number, pc::DeviceIoError);
            } else {
                EXPECT_EQ(Slurp("f.dat"), op.after) << log[size_t(n - 1)];
            }
            EXPECT_TRUE(DirectoryLockFree());
            pc::CloseFile(pc::OpenForAppend("f.dat"));  // the next writer removes what is left
            EXPECT_TRUE(Leftovers().empty()) << log[size_t(n - 1)];
        }
        std::printf("%s: each of its %ld file-system calls failed once\n", op.what, calls);
        EXPECT_GT(calls, 3);
    }
}

// The process ends at a call, or the power goes there (and what was not
// synced is lost too).
class DosFilesCrash : public ::testing::TestWithParam<testing_support::Crash> {};

TEST_P(DosFilesCrash, ACrashAtEveryCallLeavesTheOldOrTheNewContent) {
    const testing_support::Crash crash = GetParam();
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.what);
        long n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            TempDir dir;
            Prepare(op.before);
            if (!testing_support::CrashedAtCall(n, op.run, crash)) {
                // The cut of a longer tail is not synced: its end mark keeps readers from the rest.
                const std::optional<std::string> file = Slurp("f.dat");
                const bool cutLost = crash == testing_support::Crash::PowerCut && op.between && file == op.between;
                EXPECT_TRUE(file == op.after || cutLost) << file.value_or("(none)");
                break;
            }
            EXPECT_TRUE(DirectoryLockFree());
            // Mixed only behind a journal, which the next open rolls back.
            if (Leftovers().empty()) {
                EXPECT_TRUE(IsOneOf(Slurp("f.dat"), op)) << Slurp("f.dat").value_or("(none)");
            }
            if (std::filesystem::exists("f.dat")) pc::CloseFile(pc::OpenForInput("f.dat"));
            EXPECT_TRUE(IsOneOf(Slurp("f.dat"), op)) << Slurp("f.dat").value_or("(none)");
            pc::CloseFile(pc::OpenForAppend("f.dat"));  // the next writer removes what the crash left
            EXPECT_TRUE(IsOneOf(Slurp("f.dat"), op)) << Slurp("f.dat").value_or("(none)");
            EXPECT_TRUE(Leftovers().empty());
        }
        std::printf("%s: a crash at each of its %ld file-system calls\n", op.what, n - 1);
    }
}

// A journal but for what names its file in every directory anew: the
// file's device and inode, and the check sum over them.
std::string Unnamed(std::string journal) {
    if (journal.size() >= 56) journal.erase(48, 8);
    if (journal.size() >= 24) journal.erase(8, 16);
    return journal;
}

// A crash that left a journal, and another while the next open puts the
// change back: the open after that still finds the old or the new content.
TEST_P(DosFilesCrash, ACrashWhileACrashIsPutRightLeavesTheOldOrTheNewContent) {
    const testing_support::Crash crash = GetParam();
    auto putRight = [] { pc::CloseFile(pc::OpenForInput("f.dat")); };
    long journals = 0;  // states a crash left with one: only a change in place has one
    std::set<std::pair<std::optional<std::string>, std::string>> left;
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.what);
        for (long n = 1;; ++n) {
            SCOPED_TRACE(n);
            TempDir dir;
            Prepare(op.before);
            if (!testing_support::CrashedAtCall(n, op.run, crash)) break;
            if (!std::filesystem::exists(".f.dat.journal")) continue;
            if (!left.insert({Slurp("f.dat"), Unnamed(Slurp(".f.dat.journal").value_or(""))}).second)
                continue;  // as another crash left it
            ++journals;
            for (long m = 1;; ++m) {
                SCOPED_TRACE(m);
                TempDir again;
                Prepare(op.before);
                ASSERT_TRUE(testing_support::CrashedAtCall(n, op.run, crash));
                const bool crashed = testing_support::CrashedAtCall(m, putRight, crash);
                putRight();
                EXPECT_TRUE(IsOneOf(Slurp("f.dat"), op)) << Slurp("f.dat").value_or("(none)");
                if (!crashed) {
                    EXPECT_TRUE(Leftovers().empty());
                    break;
                }
            }
        }
    }
    EXPECT_GT(journals, 4);
}

INSTANTIATE_TEST_SUITE_P(, DosFilesCrash,
                         ::testing::Values(testing_support::Crash::ProcessEnds, testing_support::Crash::PowerCut),
                         testing_support::kCrashNames);

// The hidden name a new file is written under before it gets its own.
std::string Hidden(int n) { return ".f.dat." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp"; }

TEST(DosFiles, DataIsSyncedBeforeItCountsAndTheDirectoryAfter) {
    struct Case {
        const char* what;
        std::optional<std::string> before;
        std::function<void()> run;
        std::vector<std::string> order;
    } cases[] = {
        {"a new file",
         std::nullopt,
         [] { Append("f.dat", {"record"}); },
         {"pwrite " + Hidden(0), "fsync " + Hidden(0), "linkat f.dat", "fsync ."}},
        {"an append", "old", [] { Append("f.dat", {"record"}); }, {"pwrite f.dat", "fsync f.dat", "close f.dat"}},
        {"a change in place",
         kOld,
         [] { pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE"); },
         {"openat .f.dat.journal", "pwrite .f.dat.journal", "fsync .f.dat.journal", "fsync .", "pwrite f.dat",
          "fsync f.dat", "unlinkat .f.dat.journal", "fsync ."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Prepare(c.before);
        std::vector<std::string> log;
        {
            testing_support::RecordedFileCalls recorded;
            c.run();
            log = testing_support::CallLog().calls;
        }
        std::string all;
        for (const std::string& call : log) all += call + "\n";
        EXPECT_TRUE(testing_support::InOrder(log, c.order)) << all;
        // The file is not touched before its journal is safe.
        long journalSynced = testing_support::IndexOf(log, "fsync .f.dat.journal");
        if (journalSynced >= 0) {
            EXPECT_GT(testing_support::IndexOf(log, "pwrite f.dat"), journalSynced) << all;
        }
    }
}

// A change in place cut off by a crash: its journal is put back by whoever
// opens the file next, but only one of the user or of the file's owner.
TEST(DosFiles, AJournalLeftByACrashIsRolledBackIfItCanBeTrusted) {
    TempDir dir;
    Spit("f.dat", kOld);
    // Cut off right after the first byte of the change was written.
    std::vector<std::string> log;
    {
        testing_support::RecordedFileCalls recorded;
        pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "a longer middle");
        log = testing_support::CallLog().calls;
    }
    Spit("f.dat", kOld);
    long change = testing_support::IndexOf(log, "pwrite f.dat");
    ASSERT_TRUE(testing_support::CrashedAtCall(
        change + 2, [] { pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "a longer middle"); }));
    ASSERT_NE(Slurp("f.dat"), kOld);
    ASSERT_EQ(Leftovers(), std::vector<std::string>{".f.dat.journal"});
    const std::optional<std::string> journal = Slurp(".f.dat.journal");
    int16_t reader = pc::OpenForInput("f.dat");
    EXPECT_EQ(ReadAll(reader), kOld);
    pc::CloseFile(reader);
    EXPECT_TRUE(Leftovers().empty());

    if (geteuid() == 0) {
        // The same journal, put there by somebody else after a later change.
        const std::string changed = "head|MIDDLE|tail\x1Ajunk";
        pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE");
        Spit(".f.dat.journal", *journal);
        ASSERT_EQ(lchown(".f.dat.journal", 1234, 1234), 0);
        pc::CloseFile(pc::OpenForInput("f.dat"));
        Append("f.dat", {});
        EXPECT_EQ(Slurp("f.dat"), changed) << "not applied";
        EXPECT_EQ(ErrorOf([&] { pc::ReplaceBytes("f.dat", changed.size(), 5, "MIDDLE", "middle"); }),
                  pc::PermissionDenied);
        EXPECT_EQ(Slurp("f.dat"), changed);
        ASSERT_EQ(lchown(".f.dat.journal", 0, 0), 0);  // now it would be the user's own
        pc::CloseFile(pc::OpenForInput("f.dat"));
        EXPECT_EQ(Slurp("f.dat"), kOld);
        EXPECT_TRUE(Leftovers().empty());
    }

    // A journal that is not whole: its writer never touched the file.
    Spit(".f.dat.journal", "KORVJRN1 cut off");
    Append("f.dat", {"more"});
    EXPECT_EQ(Slurp("f.dat"), "head|middle|tail"
                              "more");
    EXPECT_TRUE(Leftovers().empty());
}

// ---- Leftovers, shared directories, read errors, the file-size limit ---------------

// A name as long as a directory entry takes has room for the files
// beside it: the journal's and the hidden copy's names are shortened.
TEST(DosFiles, AFileOfTheLongestNameCanBeChangedAndWrittenAnew) {
    TempDir dir;
    for (const std::string& name : {std::string(251, 'n') + ".dat", std::string(200, 'n') + ".dat"}) {
        SCOPED_TRACE(name.size());
        Spit(name, kOld);
        pc::ReplaceBytes(name, kOld.size(), 0, "head|middle", "HEAD|");
        EXPECT_EQ(Slurp(name), "HEAD||tail\x1Ajunk");
        Append(name, {"more"});
        EXPECT_EQ(Slurp(name), "HEAD||tail"
                               "more");
        std::filesystem::remove(name);
        Append(name, {"new"});  // written whole under a hidden name first
        EXPECT_EQ(Slurp(name), "new");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            if (entry.path().filename() != name) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{});
        std::filesystem::remove(name);
    }
}

TEST(DosFiles, HiddenCopiesOfAKilledRewriteAreRemovedOnceTheirWriterIsGone) {
    TempDir dir;
    Spit("f.dat", kOld);
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t alive = fork();
    if (alive == 0) {
        char byte;
        close(pipeEnds[1]);
        ssize_t ignored = read(pipeEnds[0], &byte, 1);  // until the test is done
        (void)ignored;
        _exit(0);
    }
    close(pipeEnds[0]);
    const std::string dead = ".f.dat." + std::to_string(gone) + "-0.tmp";
    const std::string live = ".f.dat." + std::to_string(alive) + "-3.tmp";
    // The user's own files that only look like ours stay: a dated copy,
    // one without the ending, one not of digits.
    const std::vector<std::string> users = {".f.dat.backup", ".f.dat.2026-12", ".f.dat." + std::to_string(gone) + "-0",
                                            ".f.dat." + std::to_string(gone) + "-x.tmp"};
    for (const std::string& name : {dead, live}) Spit(name, kOld);
    for (const std::string& name : users) Spit(name, kOld);
    symlink("f.dat", (".f.dat." + std::to_string(gone) + "-1.tmp").c_str());

    Append("f.dat", {"more"});
    std::vector<std::string> left = Leftovers();
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = users;
    expected.push_back(".f.dat." + std::to_string(gone) + "-1.tmp");
    expected.push_back(live);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);

    Spit(dead, kOld);
    pc::ReplaceBytes("f.dat", Slurp("f.dat")->size(), 0, "head", "HEAD");
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live));
    close(pipeEnds[1]);
    waitpid(alive, nullptr, 0);
}

TEST(DosFiles, LinksInASharedStickyDirectoryAreFollowedOnlyWhenTrusted) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
    struct Case {
        const char* what;
        mode_t dirMode;
        uid_t dirOwner, linkOwner;
        bool followed;
    } cases[] = {
        {"somebody else's link in /tmp style", 01777, 0, 1234, false}, {"the user's own link", 01777, 0, 0, true},
        {"the directory owner's link", 01777, 1234, 1234, true},       {"not sticky", 0777, 0, 1234, true},
        {"sticky, not writable for everybody", 01775, 0, 1234, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Spit("target", "target\r\n");
        ASSERT_EQ(mkdir("shared", c.dirMode), 0);
        ASSERT_EQ(chmod("shared", c.dirMode), 0);
        ASSERT_EQ(chown("shared", c.dirOwner, c.dirOwner), 0);
        ASSERT_EQ(symlink("../target", "shared/f.dat"), 0);
        ASSERT_EQ(lchown("shared/f.dat", c.linkOwner, c.linkOwner), 0);
        int16_t error = ErrorOf([] { pc::CloseFile(pc::OpenForInput("shared/f.dat")); });
        EXPECT_EQ(error, c.followed ? 0 : pc::PermissionDenied);
        error = ErrorOf([] { Append("shared/f.dat", {"more"}); });
        EXPECT_EQ(error, c.followed ? 0 : pc::PermissionDenied);
        EXPECT_EQ(Slurp("target"), c.followed ? "target\r\nmore" : "target\r\n");
    }
    // A plain file there that belongs to somebody else is not written to either.
    TempDir dir;
    ASSERT_EQ(mkdir("shared", 01777), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    Spit("shared/f.dat", "theirs");
    ASSERT_EQ(chown("shared/f.dat", 1234, 1234), 0);
    EXPECT_EQ(ErrorOf([] { Append("shared/f.dat", {"more"}); }), pc::PermissionDenied);
    EXPECT_EQ(Slurp("shared/f.dat"), "theirs");
}

TEST(DosFiles, AReadErrorIsADiskErrorNeverAPrinters) {
    TempDir dir;
    Spit("f.dat", std::string(1000, 'x'));
    {
        testing_support::RecordedFileCalls failing(1, EIO, false, "pread");
        EXPECT_EQ(ErrorIn([] { pc::OpenForInput("f.dat"); }).number, pc::DiskMediaError);
    }
    int16_t handle = pc::OpenForInput("f.dat");
    {
        testing_support::RecordedFileCalls failing(1, EIO, false, "pread");
        uint8_t bytes[10];
        pc::RunTimeError error = ErrorIn([&] { pc::ReadBytes(handle, bytes, sizeof bytes); });
        EXPECT_EQ(error.number, pc::DiskMediaError);
        EXPECT_FALSE(error.saving);
    }
    pc::CloseFile(handle);
}

TEST(DosFiles, AFileSizeLimitIsAFullDisk) {
    TempDir dir;
    Spit("f.dat", std::string(1000, 'x'));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it
        rlimit limit{1010, 1010};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        _exit(ErrorOf([] { Append("f.dat", {std::string(100, 'y')}); }) == pc::DiskFull ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Slurp("f.dat"), std::string(1000, 'x'));
}

}  // namespace

namespace {

// ---- Links, locks held by others, and failures that leave no journal -----------------

// Which call of its kind the first `call` ("openat f.dat") in log is, for
// RecordedFileCalls(n, error, false, kind); 0 when it is not there.
long CountedAs(const std::vector<std::string>& log, const std::string& call) {
    long at = testing_support::IndexOf(log, call);
    if (at < 0) return 0;
    const std::string kind = call.substr(0, call.find(' ') + 1);
    long n = 0;
    for (long i = 0; i <= at; ++i) n += log[size_t(i)].rfind(kind, 0) == 0;
    return n;
}

// Runs check in a child process; true when it returned true. For what must
// not touch this process (a script host, a file-size limit).
bool InChild(const std::function<bool()>& check) {
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        bool ok = false;
        try {
            ok = check();
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A link to a file elsewhere: a change in place through it keeps its
// journal beside the file itself, so that whoever opens the file by its
// own name puts it back after a crash (instead of reading a half change,
// appending to it, and losing that append when the link's journal is put
// back later). Appends through either name take the same lock.
TEST(DosFiles, ALinkedFileHasItsLockAndJournalBesideTheFileItself) {
    TempDir dir;
    ASSERT_EQ(mkdir("a", 0755), 0);
    ASSERT_EQ(mkdir("b", 0755), 0);
    Spit("b/f.dat", kOld);
    ASSERT_EQ(symlink("../b/f.dat", "a/f.dat"), 0);
    ASSERT_EQ(symlink("f.dat", "a/g.dat"), 0);  // a link to the link
    std::vector<std::string> log;
    {
        testing_support::RecordedFileCalls recorded;
        pc::ReplaceBytes("a/g.dat", kOld.size(), 5, "middle", "a longer middle");
        log = testing_support::CallLog().calls;
    }
    EXPECT_EQ(Slurp("b/f.dat"), "head|a longer middle|tail\x1Ajunk");
    Spit("b/f.dat", kOld);
    long change = testing_support::IndexOf(log, "pwrite f.dat");
    ASSERT_TRUE(testing_support::CrashedAtCall(
        change + 2, [] { pc::ReplaceBytes("a/g.dat", kOld.size(), 5, "middle", "a longer middle"); }));
    EXPECT_FALSE(std::filesystem::exists("a/.f.dat.journal"));
    EXPECT_FALSE(std::filesystem::exists("a/.g.dat.journal"));
    EXPECT_TRUE(std::filesystem::exists("b/.f.dat.journal"));
    int16_t reader = pc::OpenForInput("b/f.dat");
    EXPECT_EQ(ReadAll(reader), kOld);
    pc::CloseFile(reader);
    EXPECT_FALSE(std::filesystem::exists("b/.f.dat.journal"));

    int16_t writer = pc::OpenForAppend("a/f.dat");
    int fd = open("b", O_RDONLY | O_DIRECTORY);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << "the append through the link locks the file's directory";
    close(fd);
    pc::CloseFile(writer);
}

// A journal that is no regular file is none of ours (in /tmp anybody can
// put a link by that name): it is left alone, reading and appending go on,
// and a change in place is refused without touching what it points to.
TEST(DosFiles, AJournalThatIsNoRegularFileIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a link to a file", [] { ASSERT_EQ(symlink("precious", ".f.dat.journal"), 0); }},
        {"a link to nothing", [] { ASSERT_EQ(symlink("nothing", ".f.dat.journal"), 0); }},
        {"a FIFO", [] { ASSERT_EQ(mkfifo(".f.dat.journal", 0600), 0); }},
        {"a directory", [] { ASSERT_EQ(mkdir(".f.dat.journal", 0700), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Spit("f.dat", kOld);
        Spit("precious", "precious");
        c.make();
        std::string read;
        EXPECT_EQ(ErrorOf([&] {
                      int16_t reader = pc::OpenForInput("f.dat");
                      read = ReadAll(reader);
                      pc::CloseFile(reader);
                  }),
                  0);
        EXPECT_EQ(read, kOld);
        EXPECT_EQ(ErrorOf([] { Append("f.dat", {"more"}); }), 0);
        const size_t size = Slurp("f.dat")->size();
        EXPECT_EQ(ErrorOf([&] { pc::ReplaceBytes("f.dat", size, 5, "middle", "MIDDLE"); }), pc::PermissionDenied);
        EXPECT_EQ(Slurp("f.dat"), "head|middle|tail"
                                  "more");
        EXPECT_EQ(Slurp("precious"), "precious");
        struct stat st;
        EXPECT_EQ(lstat(".f.dat.journal", &st), 0);
    }
}

// A change that fails before it touched the file (the file-size limit of
// the shell it was started from) leaves no journal behind: one would keep
// every later reader from the file for as long as the limit holds, since
// putting it back would fail the same way.
TEST(DosFiles, AChangeThatFailedWithoutTouchingTheFileLeavesNoJournal) {
    TempDir dir;
    const std::string old = std::string(1000, 'x') + "middle" + std::string(100, 'y');
    Spit("f.dat", old);
    EXPECT_TRUE(InChild([&] {
        signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it
        rlimit limit{900, 900};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        for (const char* replacement : {"MIDDLE", "a longer middle"}) {
            pc::RunTimeError error =
                ErrorIn([&] { pc::ReplaceBytes("f.dat", old.size(), 1000, "middle", replacement); });
            if (error.number != pc::DiskFull || !error.saving) return false;
            if (std::filesystem::exists(".f.dat.journal")) return false;
            int16_t reader = pc::OpenForInput("f.dat");
            bool same = ReadAll(reader) == old;
            pc::CloseFile(reader);
            if (!same) return false;
        }
        return true;
    }));
    EXPECT_EQ(Slurp("f.dat"), old);
    EXPECT_TRUE(Leftovers().empty());
}

// A lock that another program holds far longer than a save takes (a hung
// program; in /tmp anybody may lock the directory) is waited for through
// the core's idle path, then told as FileLocked: the screen never freezes
// and no request to end the program is held up meanwhile.
TEST(DosFiles, ALockHeldByAnotherProgramIsWaitedForThenTold) {
    struct Case {
        const char* what;
        const char* locked;
        int operation;
        std::function<void()> action;
        bool saving;
    } cases[] = {
        {"reading, the directory", ".", LOCK_EX, [] { pc::CloseFile(pc::OpenForInput("f.dat")); }, false},
        {"appending, the directory", ".", LOCK_SH, [] { Append("f.dat", {"more"}); }, true},
        {"a change in place, the directory", ".", LOCK_SH,
         [] { pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE"); }, true},
        {"reading, the file changed through another of its names", "f.dat", LOCK_EX,
         [] { pc::CloseFile(pc::OpenForInput("f.dat")); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Spit("f.dat", kOld);
        testing_support::ForeignLock lock(c.locked, c.operation, 5);
        ASSERT_GT(lock.pid, 0);
        EXPECT_TRUE(InChild([&] {
            script::Start();
            pc::RunTimeError error{0};
            script::Run([&] { error = ErrorIn(c.action); });
            return error.number == pc::FileLocked && error.saving == c.saving && script::Waits().pause > 0 &&
                   script::Seconds() >= 10;
        }));
        EXPECT_EQ(Slurp("f.dat"), kOld);
    }
}

// A file that the system lets nobody write to (chattr +i, +a) is
// read-only, not one the user may not write to.
TEST(DosFiles, AFileTheSystemKeepsFromWritingIsReadOnly) {
    TempDir dir;
    Spit("f.dat", kOld);
    const std::function<void()> writes[] = {
        [] { Append("f.dat", {"more"}); },
        [] { pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE"); },
    };
    for (const auto& write : writes) {
        std::vector<std::string> log;
        {
            testing_support::RecordedFileCalls recorded;
            write();
            log = testing_support::CallLog().calls;
        }
        Spit("f.dat", kOld);
        testing_support::RecordedFileCalls failing(CountedAs(log, "openat f.dat"), EPERM, false, "openat");
        pc::RunTimeError error = ErrorIn(write);
        EXPECT_EQ(error.number, pc::ReadOnlyFile);
        EXPECT_TRUE(error.saving);
        EXPECT_EQ(Slurp("f.dat"), kOld);
    }
}

// A file made in a directory that was removed meanwhile (the working
// directory of a program that runs on) is told as a missing directory.
TEST(DosFiles, AFileMadeInARemovedDirectoryIsToldAsAMissingDirectory) {
    TempDir dir;
    ASSERT_EQ(mkdir("gone", 0755), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir("../gone"), 0);
    pc::RunTimeError error = ErrorIn([] { Append("f.dat", {"record"}); });
    EXPECT_EQ(error.number, pc::PathNotFound);
    EXPECT_TRUE(error.saving);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
}

// A change in place needs a journal beside the file; in a directory that
// takes no new file that is told as such, not as a list that may not be
// written (appending to it still works).
TEST(DosFiles, AChangeInAWriteProtectedDirectoryIsToldAsSuch) {
    TempDir dir;
    Spit("f.dat", kOld);
    std::vector<std::string> log;
    {
        testing_support::RecordedFileCalls recorded;
        pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE");
        log = testing_support::CallLog().calls;
    }
    Spit("f.dat", kOld);
    long opens = CountedAs(log, "openat .f.dat.journal");
    ASSERT_GT(opens, 0);
    {
        testing_support::RecordedFileCalls failing(opens, EACCES, false, "openat");
        pc::RunTimeError error = ErrorIn([] { pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE"); });
        EXPECT_EQ(error.number, pc::DirectoryReadOnly);
        EXPECT_TRUE(error.saving);
    }
    EXPECT_EQ(Slurp("f.dat"), kOld);
    EXPECT_TRUE(Leftovers().empty());
}

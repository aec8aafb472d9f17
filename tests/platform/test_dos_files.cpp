// DOS file handles: snapshot reading, the append position, all-or-nothing
// writes and the directory lock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/errors.h"
#include "tests/support/files.h"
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
    int16_t handle = pc::OpenForAppend(path);
    for (const std::string& bytes : writes) pc::WriteWhole(handle, bytes);
    pc::CloseFile(handle);
}

template <typename Action>
int16_t ErrorOf(Action action) {
    try {
        action();
    } catch (const pc::RunTimeError& e) {
        return e.number;
    }
    return 0;
}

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
        size_t written;
        int error;
        std::string expected;  // after a second, successful write
    } cases[] = {
        {"new file, nothing written", std::nullopt, 0, ENOSPC, record},
        {"part written at the end", "old", 10, ENOSPC, "old" + record},
        {"part written into a longer tail", "old\x1A" + std::string(40, 't'), 10, EIO, "old" + record},
        {"written past a short tail", "old\x1Att", 10, ENOSPC, "old" + record},
        {"everything written, then failed", "old\x1Att", record.size(), EIO, "old" + record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Prepare(c.initial);
        int16_t handle = pc::OpenForAppend("f.dat");
        pc::InjectWriteFault(c.written, c.error);
        EXPECT_EQ(ErrorOf([&] { pc::WriteWhole(handle, record); }), pc::WriteFailed);
        EXPECT_EQ(Slurp("f.dat").value(), c.initial.value_or(""));
        // The handle is intact: the same record can be written again.
        pc::WriteWhole(handle, record);
        pc::CloseFile(handle);
        EXPECT_EQ(Slurp("f.dat"), c.expected);
    }
}

TEST(DosFiles, FailedFirstWriteLeavesNoFile) {
    TempDir dir;
    int16_t handle = pc::OpenForAppend("f.dat");
    pc::InjectWriteFault(3, ENOSPC);
    EXPECT_THROW(pc::WriteWhole(handle, "record"), pc::RunTimeError);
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

const std::string kOld = "head|" "middle" "|tail\x1A" "junk";

TEST(DosFiles, ReplaceBytesKeepsEveryOtherByteAndTheMode) {
    struct Case {
        const char* what;
        uint64_t offset;
        std::string expected, replacement, after;
    } cases[] = {
        {"same length", 5, "middle", "MIDDLE", "head|MIDDLE|tail\x1A" "junk"},
        {"longer", 5, "middle", "a longer middle", "head|a longer middle|tail\x1A" "junk"},
        {"shorter, at the start", 0, "head|", "", "middle|tail\x1A" "junk"},
        {"up to the end, tail included", 11, "|tail\x1A" "junk", "|end", "head|middle|end"},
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
        {"same size, other bytes", "head|MIDDLE|tail\x1A" "junk"},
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

TEST(DosFiles, ReplaceBytesThatFailsLeavesTheOldFileWhole) {
    const pc::ReplaceStep steps[] = {pc::ReplaceStep::CreateTemp, pc::ReplaceStep::WriteTemp,
                                     pc::ReplaceStep::SyncTemp, pc::ReplaceStep::Rename};
    for (pc::ReplaceStep step : steps) {
        SCOPED_TRACE(int(step));
        TempDir dir;
        Spit("f.dat", kOld);
        pc::InjectReplaceFault(step, ENOSPC);
        EXPECT_EQ(ErrorOf([] { pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE"); }), pc::WriteFailed);
        EXPECT_EQ(Slurp("f.dat"), kOld);
        EXPECT_TRUE(Leftovers().empty());
    }
    // Once renamed, the new file is complete: a failing directory sync has nothing to undo.
    TempDir dir;
    Spit("f.dat", kOld);
    pc::InjectReplaceFault(pc::ReplaceStep::SyncDirectory, EIO);
    pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE");
    EXPECT_EQ(Slurp("f.dat"), "head|MIDDLE|tail\x1A" "junk");
}

TEST(DosFiles, ACrashDuringReplaceBytesLeavesTheOldOrTheNewFile) {
    const std::string after = "head|MIDDLE|tail\x1A" "junk";
    struct Case {
        pc::ReplaceStep step;
        std::string expected;
    } cases[] = {
        {pc::ReplaceStep::CreateTemp, kOld}, {pc::ReplaceStep::WriteTemp, kOld},
        {pc::ReplaceStep::SyncTemp, kOld},   {pc::ReplaceStep::Rename, kOld},
        {pc::ReplaceStep::SyncDirectory, after},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        TempDir dir;
        Spit("f.dat", kOld);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            pc::InjectReplaceFault(c.step, -1);
            pc::ReplaceBytes("f.dat", kOld.size(), 5, "middle", "MIDDLE");
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(WEXITSTATUS(status), 99);
        EXPECT_EQ(Slurp("f.dat"), c.expected);
        EXPECT_TRUE(DirectoryLockFree());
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

}  // namespace

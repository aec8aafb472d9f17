// Shared by the benchmarks: a scratch directory, a generated list file and
// a program run in a pseudo-terminal of 80 x 25 that we read ourselves.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A fresh directory under /tmp that is the working directory while it lives.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::filesystem::path path, previous;
};

// Writes `records` addresses straight in the list file's format, as a
// real list has them: German surnames and first names drawn Zipf-
// distributed, towns with their post codes, streets, umlauts in code page
// 437, telephone numbers written in several ways, and about 2 % entered
// again with a small difference. The same file on every run. The last one
// gets lastSurname when it is not empty. False when writing failed.
bool WriteListFile(const std::string& path, long records, std::string_view lastSurname = {});
// The first address's post code (ASCII digits, on its first screen).
std::string FirstPostCode(const std::string& path);

// The end of one frame as addrman's terminal output writes it.
constexpr std::string_view kFrameEnd = "\x1b[?2026l";

struct PtyProgram {
    pid_t pid = -1;
    int fd = -1;  // the terminal's master side
};

// Starts argv[0] (a path) in dir with TERM=xterm-256color on an 80 x 25
// pseudo-terminal. pid is -1 when it could not be started.
PtyProgram StartInPty(const std::vector<std::string>& argv, const std::filesystem::path& dir);
void Send(const PtyProgram& program, std::string_view bytes);
// Reads until `until` has arrived (in the bytes read by this call) or the
// time-out ran out; returns everything read. found tells which.
std::string ReadUntil(const PtyProgram& program, std::string_view until, int timeoutMs, bool* found = nullptr);
// Reads until nothing arrived for quietMs; returns what was read.
std::string ReadUntilQuiet(const PtyProgram& program, int quietMs, int maxMs = 10'000);
// SIGTERM, then waits for the end.
void Stop(PtyProgram& program);

// A program run to its end: stdin and stderr /dev/null, stdout to `out`,
// under an address-space limit when limitBytes is not 0; found on PATH.
struct Measured {
    int status = -1;  // exit status, 128 + the signal that ended it, -1 when it could not be started
    long peakKb = 0;  // its largest resident size, as the kernel counted it
    double seconds = 0;
};
Measured RunMeasured(const std::vector<std::string>& args, const std::string& out, unsigned long limitBytes = 0);

double CpuSeconds(pid_t pid);  // user + system time so far, from /proc
long PeakRssKb(pid_t pid);     // VmHWM, -1 when unknown
double NowSeconds();           // monotonic

// Path of a program built next to this benchmark.
std::string BuiltProgram(const char* name);

}  // namespace bench

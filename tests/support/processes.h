// Processes a test starts: waited for, and looked at while they run.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

namespace testing_support {

// s as one word of a /bin/sh command line, also with blanks or quotes in it
// (a build directory under "My Projects").
inline std::string ShellWord(const std::string& s) {
    std::string word = "'";
    for (char c : s) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The address space the test process has mapped so far (to limit it a
// little above that in a forked child).
inline uint64_t MappedBytes() {
    std::ifstream status("/proc/self/status");
    std::string label;
    uint64_t kib = 0;
    while (status >> label)
        if (label == "VmSize:" && status >> kib) return kib * 1024;
    return 0;
}

// A forked child's exit code, or 128 + the signal that ended it.
inline int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The state letter of /proc/<pid>/stat (R, S, T, Z ...); '?' when there is none.
inline char ProcessState(pid_t pid) {
    if (pid <= 0) return '?';
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

// Ended: no such process, or one that only waits to be reaped (by whoever
// started it, not necessarily the test).
inline bool Ended(pid_t pid) { return pid <= 0 || kill(pid, 0) != 0 || ProcessState(pid) == 'Z'; }

}  // namespace testing_support

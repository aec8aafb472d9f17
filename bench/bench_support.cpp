#include "bench/bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bench {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korventa-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    path = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
}

ScratchDir::~ScratchDir() {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace {

const char* const kSurnames[] = {"MEIER",    "M\x9aLLER",   "SCHMIDT", "SCHNEIDER", "FISCHER",
                                 "WEBER",    "MEYER",       "WAGNER",  "BECKER",    "SCHULZ",
                                 "HOFFMANN", "SCH\216FER",  "KOCH",    "RICHTER",   "KLEIN",
                                 "WOLF",     "SCHR\231DER", "NEUMANN", "SCHWARZ",   "ZIMMERMANN"};
const char* const kFirstNames[] = {"ANNA", "HANS", "PETRA", "J\x9aRGEN", "KLAUS", "MONIKA", "STEFAN", "SABINE"};
const char* const kTowns[] = {"BERLIN", "HAMBURG", "M\x9aNCHEN", "K\x99LN", "FRANKFURT AM MAIN", "STUTTGART"};

void Line(std::string& out, std::string_view value) {
    out += '"';
    out += value;
    out += "\"\r\n";
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

bool WriteListFile(const std::string& path, long records, std::string_view lastSurname) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::string chunk;
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    bool ok = true;
    for (long i = 0; i < records && ok; ++i) {
        const bool last = i + 1 == records;
        std::string_view surname = kSurnames[random(std::size(kSurnames))];
        Line(chunk, last && !lastSurname.empty() ? lastSurname : surname);
        Line(chunk, kFirstNames[random(std::size(kFirstNames))]);
        Line(chunk, std::to_string(10000 + random(90000)));
        Line(chunk, kTowns[random(std::size(kTowns))]);
        std::string street = "HAUPTSTRASSE ";
        street += std::to_string(i % 1000 + 1);
        Line(chunk, street);
        std::string phone(1, '0');
        phone += std::to_string(random(1000000000));
        phone.resize(15, ' ');
        Line(chunk, phone);
        chunk += "\r\n";
        if (chunk.size() > (1 << 20) || last) {
            ok = WriteAll(fd, chunk.data(), chunk.size());
            chunk.clear();
        }
    }
    return close(fd) == 0 && ok;
}

PtyProgram StartInPty(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
    PtyProgram program;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return program;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    program.pid = pid;
    program.fd = master;
    return program;
}

void Send(const PtyProgram& program, std::string_view bytes) { WriteAll(program.fd, bytes.data(), bytes.size()); }

namespace {

// One read after waiting at most timeoutMs; false on time-out or end.
bool ReadSome(const PtyProgram& program, int timeoutMs, std::string& out) {
    pollfd p{program.fd, POLLIN, 0};
    int ready = poll(&p, 1, std::max(timeoutMs, 0));
    if (ready <= 0) return false;
    char buffer[65536];
    ssize_t n = read(program.fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    out.append(buffer, size_t(n));
    return true;
}

}  // namespace

std::string ReadUntil(const PtyProgram& program, std::string_view until, int timeoutMs, bool* found) {
    std::string out;
    const double deadline = NowSeconds() + timeoutMs / 1000.0;
    bool seen = false;
    size_t searchFrom = 0;
    while (!seen) {
        int left = int((deadline - NowSeconds()) * 1000);
        if (left <= 0 || !ReadSome(program, left, out)) break;
        seen = out.find(until, searchFrom) != std::string::npos;
        searchFrom = out.size() >= until.size() ? out.size() - until.size() + 1 : 0;
    }
    if (found) *found = seen;
    return out;
}

std::string ReadUntilQuiet(const PtyProgram& program, int quietMs, int maxMs) {
    std::string out;
    const double deadline = NowSeconds() + maxMs / 1000.0;
    while (NowSeconds() < deadline && ReadSome(program, quietMs, out)) {
    }
    return out;
}

void Stop(PtyProgram& program) {
    if (program.pid > 0) {
        kill(program.pid, SIGTERM);
        // The program restores the terminal on its way out; keep reading so it never blocks.
        for (int i = 0; i < 100; ++i) {
            int status;
            if (waitpid(program.pid, &status, WNOHANG) == program.pid) break;
            std::string ignored;
            ReadSome(program, 20, ignored);
            if (i == 99) {
                kill(program.pid, SIGKILL);
                waitpid(program.pid, &status, 0);
            }
        }
    }
    if (program.fd >= 0) close(program.fd);
    program = PtyProgram{};
}

Measured RunMeasured(const std::vector<std::string>& args, const std::string& out, unsigned long limitBytes) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Measured run;
    std::fflush(stdout);  // not written twice by the child
    const double start = NowSeconds();
    const pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY), to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                  err = open("/dev/null", O_WRONLY);
        if (in < 0 || to < 0 || err < 0 || dup2(in, 0) < 0 || dup2(to, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        rlimit space{limitBytes, limitBytes};
        if (limitBytes != 0 && setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = NowSeconds() - start;
    run.peakKb = usage.ru_maxrss;
    run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return run;
}

double CpuSeconds(pid_t pid) {
    // schedstat counts nanoseconds on the CPU; /proc/PID/stat only clock ticks.
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (in >> ns) total += double(ns) / 1e9;
    }
    return error ? -1 : total;
}

long PeakRssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

double NowSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string BuiltProgram(const char* name) { return std::string(KORVENTA_BUILD_DIR) + "/" + name; }

}  // namespace bench

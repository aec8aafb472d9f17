#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc.h"

extern char** environ;

namespace lpt {
namespace {

constexpr uint8_t kReady = pc::kPrinterReady;
constexpr uint8_t kNotReady = pc::kPrinterIoError;
constexpr int kWriteTimeoutMs = 5000;     // a printer that takes no data this long has timed out
constexpr int kRefusalWaitMs = 300;       // time a spooler gets to refuse a job at once
constexpr int kJobEndWaitMs = 10000;      // time a spooler gets to take the finished job
constexpr size_t kFlushThreshold = 4096;

struct Job {
    bool open = false;
    int fd = -1;         // file or pipe to the child
    pid_t child = -1;    // lp or the command, when piping
    int errFd = -1;      // the child's standard error
    std::string buffer;  // characters of the current line
};

Job job;
std::string lastError;

bool FindOnPath(const char* name) {
    const char* path = getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Collects what the child wrote to its standard error; false once it closed it.
bool ReadChildErrors() {
    if (job.errFd < 0) return false;
    char chunk[512];
    ssize_t n;
    while ((n = read(job.errFd, chunk, sizeof chunk)) > 0)
        if (lastError.size() < 4096) lastError.append(chunk, size_t(n));
    if (n == 0) {
        close(job.errFd);
        job.errFd = -1;
        return false;
    }
    return true;
}

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Waits up to timeoutMs for the child to exit; true with its status when it did.
bool ReapChild(int timeoutMs, int& status) {
    if (job.child < 0) return false;
    int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        pid_t r = waitpid(job.child, &status, WNOHANG);
        if (r == job.child || (r < 0 && errno != EINTR)) {
            job.child = -1;
            return r > 0;
        }
        if (NowMs() >= deadline) return false;
        pollfd p{job.errFd, POLLIN, 0};
        if (job.errFd >= 0 && poll(&p, 1, 10) > 0 && ReadChildErrors()) continue;
        if (job.errFd < 0) usleep(5'000);
    }
}

void CloseJob() {
    if (job.fd >= 0) close(job.fd);
    if (job.errFd >= 0) close(job.errFd);
    job = Job{};
}

bool SpawnChild(char* const argv[]) {
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(err[1]);
    if (rc != 0) {
        close(in[1]);
        close(err[0]);
        lastError = std::string(argv[0]) + ": " + strerror(rc);
        return false;
    }
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    job.fd = in[1];
    job.errFd = err[0];
    job.child = pid;
    return true;
}

// A child that is gone by now refused the job (no default printer, no scheduler).
bool ChildRefusedAtOnce() {
    int status = 0;
    if (!ReapChild(kRefusalWaitMs, status)) return false;
    ReadChildErrors();
    return true;
}

bool StartJob() {
    signal(SIGPIPE, SIG_IGN);  // a vanished reader shows up as EPIPE
    lastError.clear();
    const char* target = getenv("KORVENTA_LPT1");
    if (target && *target == '|') {
        char sh[] = "/bin/sh", c[] = "-c";
        std::string command = target + 1;
        char* argv[] = {sh, c, command.data(), nullptr};
        if (!SpawnChild(argv)) return false;
    } else if (target && *target) {
        job.fd = open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (job.fd < 0) {
            lastError = std::string(target) + ": " + strerror(errno);
            return false;
        }
    } else if (FindOnPath("lp")) {
        char lp[] = "lp", silent[] = "-s";
        char* argv[] = {lp, silent, nullptr};
        if (!SpawnChild(argv)) return false;
        if (ChildRefusedAtOnce()) {
            CloseJob();
            return false;
        }
    } else {
        lastError = "no printer: KORVENTA_LPT1 is not set and lp is not installed";
        return false;
    }
    job.open = true;
    return true;
}

uint8_t StatusForErrno(int error) { return error == ENOSPC ? pc::kPrinterOutOfPaper : kNotReady; }

// Writes the buffered line; on failure the job is closed and the line dropped,
// so the caller's retry sends it again whole.
uint8_t Flush() {
    size_t done = 0;
    while (done < job.buffer.size()) {
        ssize_t n = write(job.fd, job.buffer.data() + done, job.buffer.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{job.fd, POLLOUT, 0};
            int ready = poll(&p, 1, kWriteTimeoutMs);
            if (ready > 0 && !(p.revents & (POLLERR | POLLHUP))) continue;
            if (ready == 0) {
                job.buffer.clear();  // the rest of the line is lost, as with a printer time-out
                return pc::kPrinterTimeout;
            }
            errno = EPIPE;
        }
        uint8_t status = StatusForErrno(n < 0 ? errno : EIO);
        int childStatus;
        ReapChild(0, childStatus);
        ReadChildErrors();
        CloseJob();
        return status;
    }
    job.buffer.clear();
    return kReady;
}

}  // namespace

uint8_t Send(uint8_t ch) {
    if (!job.open && !StartJob()) return kNotReady;
    job.buffer.push_back(char(ch));
    if (ch == '\n' || job.buffer.size() >= kFlushThreshold) return Flush();
    return kReady;
}

uint8_t EndJob() {
    if (!job.open) return kReady;
    uint8_t status = job.buffer.empty() ? kReady : Flush();
    if (!job.open) return status;
    if (job.child >= 0) {
        close(job.fd);
        job.fd = -1;
        int childStatus = 0;
        bool exited = ReapChild(kJobEndWaitMs, childStatus);
        ReadChildErrors();
        if (exited && !(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0)) status = kNotReady;
    } else if (fsync(job.fd) != 0 && errno != EINVAL) {
        status = StatusForErrno(errno);
    }
    CloseJob();
    return status;
}

const std::string& LastError() { return lastError; }

}  // namespace lpt

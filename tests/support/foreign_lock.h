// Another program holding a file lock: a forked child that takes flock on
// a path and keeps it until released (or for at most `seconds`).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

struct ForeignLock {
    pid_t pid = -1;
    int release = -1;
    // Returns once the child holds the lock (pid <= 0: it could not start).
    ForeignLock(const char* path, int operation, int seconds) {
        int ends[2], ready[2];  // not inherited by programs the test starts, which would keep the holder waiting
        if (pipe2(ends, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ends[1]);
            close(ready[0]);
            int fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0 || flock(fd, operation) != 0) _exit(1);
            ssize_t ignored = write(ready[1], "x", 1);
            (void)ignored;
            pollfd wait{ends[0], POLLIN, 0};
            poll(&wait, 1, seconds * 1000);
            _exit(0);
        }
        close(ends[0]);
        close(ready[1]);
        release = ends[1];
        char byte;
        ssize_t ignored = read(ready[0], &byte, 1);  // until it holds the lock
        (void)ignored;
        close(ready[0]);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;
    void Release() {
        if (release >= 0) close(release);
        release = -1;
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~ForeignLock() { Release(); }
};

}  // namespace testing_support

// A forked child of the test, waited for.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>

namespace testing_support {

// Its exit code, or 128 + the signal that ended it.
inline int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testing_support

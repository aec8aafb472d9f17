// What splash asks a terminal at start-up and what it makes of the
// answers, byte for byte: the terminal is a pseudo-terminal the test
// answers through.

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/processes.h"

namespace {

// Compared as one run with kMouseOn and kAskAttributes, so the order of the sequences counts as
// much as their presence.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h\x1b[?1036;1039s\x1b[?1036;1039h\x1b[0m\x1b[2J";
constexpr char kMouseOn[] = "\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr char kAskAttributes[] = "\x1b[c";
// The attributes question follows the graphics query again, so a terminal that ignores the query
// still has something to answer.
constexpr char kAskKitty[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c";

// Runs splash as a child on a pseudo-terminal and plays the terminal from the master side.
// Everything read piles up in output and is never consumed, so an offset taken from its size stays
// valid for later reads.
class SplashOnAPty : public ::testing::Test {
protected:
    void SetUp() override {
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 100;
        size.ws_xpixel = 1000;
        size.ws_ypixel = 600;
        // The child gets the slave side as its standard streams. The size works out at cells of 10
        // by 20 pixels (1000/100, 600/30).
        pid = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "STY", "TMUX", "COLORTERM"}) unsetenv(name);
            setenv("TERM", "xterm-256color", 1);
            execl(KORVENTA_BUILD_DIR "/splash", "splash", nullptr);
            // If execl fails, the forked copy must end here rather than go on running the tests.
            _exit(127);
        }
    }
    void TearDown() override {
        // After a failed fork pid is -1, and kill(-1) would signal every process the user may
        // signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            testing_support::WaitForExit(pid);
            // The test calls TearDown itself and the framework calls it again; the reset keeps a
            // reaped pid from being signalled.
            pid = -1;
        }
        if (master >= 0) close(master);
        master = -1;
    }
    // What splash writes until it has written more than skip bytes and
    // text is among them; all of it where text never comes.
    std::string ReadUntil(const std::string& text, size_t skip = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Searches the gathered output, so text split over two reads is still found.
        while (output.find(text, skip) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, size_t(n));
        }
        return output;
    }
    void Answer(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    int master = -1;
    pid_t pid = -1;
    std::string output;
};

TEST_F(SplashOnAPty, AsksForPixelsAndDrawsWithWhatTheTerminalAnswered) {
    struct Case {
        const char* what;
        std::string attributes;  // the answer to the first question
        bool kittyAsked;
        std::string kittyAnswer;
        std::string frameStart;  // how the first picture begins
    };
    const std::string sync = "\x1b[?2026h";
    const Case cases[] = {
        {"sixels", "\x1b[?62;4;22c", false, "", sync + "\x1b[1;1H\x1b[40m "},
        {"kitty", "\x1b[?62;22c", true, "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", sync + "\x1b_Ga=d,d=A,q=2\x1b\\\x1b[1;1H"},
        {"cells", "\x1b[?62;22c", true, "\x1b_Gi=31;ENOTSUPPORTED:\x1b\\\x1b[?62;22c", sync + "\x1b[1;1H\x1b[48;5;16m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already started one splash; each case needs a fresh one.
        TearDown();
        output.clear();
        SetUp();
        const std::string question = std::string(kEnter) + kMouseOn + kAskAttributes;
        EXPECT_EQ(ReadUntil(kAskAttributes), question);
        Answer(c.attributes);
        if (c.kittyAsked) {
            EXPECT_EQ(ReadUntil(kAskKitty, question.size()), question + kAskKitty);
            Answer(c.kittyAnswer);
        }
        const size_t asked = output.size();
        ReadUntil(c.frameStart, asked);
        // ReadUntil accepts the frame start anywhere later; this demands it directly after the
        // last question.
        EXPECT_EQ(output.substr(asked, c.frameStart.size()), c.frameStart);
    }
}

}  // namespace

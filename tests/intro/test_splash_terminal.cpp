// splash in a real terminal without a display (tmux): the picture in
// half-block cells, the end after a key, the terminal given back.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace {

// No display, so splash takes the terminal.
const std::string kSplash = "env -u DISPLAY -u WAYLAND_DISPLAY " KORVENTA_BUILD_DIR "/splash";

// A cell with this colour somewhere on the screen, within a few seconds:
// the picture is drawn step by step.
bool Shows(e2e::TmuxSession& tmux, int rows, const std::string& sgr) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        for (int row = 1; row <= rows; ++row)
            if (tmux.LineWithColours(row).find(sgr) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool ShowsNowhere(e2e::TmuxSession& tmux, int rows, const std::string& sgr) {
    for (int row = 1; row <= rows; ++row)
        if (tmux.LineWithColours(row).find(sgr) != std::string::npos) return false;
    return true;
}

class SplashInTerminal : public ::testing::Test {
protected:
    testing_support::TempDir dir;
};

TEST_F(SplashInTerminal, PlaysTheSequenceAndEndsAfterAKey) {
    e2e::TmuxSession tmux(kSplash, dir.path.string(), 120, 45, {"COLORTERM=truecolor"});
    ASSERT_TRUE(tmux.WaitFor("\xE2\x96\x80"));  // half blocks: the picture is up
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
    ASSERT_TRUE(tmux.WaitForFormat("#{cursor_flag}", "0"));
    EXPECT_TRUE(Shows(tmux, 45, "170;170;170"));  // the panels' light grey face, in 24-bit colour

    tmux.SendKeys({"x"});
    // The wipe and the countdown take some twenty seconds, more in a sanitizer build.
    int status = -1;
    for (int i = 0; i < 12 && status < 0; ++i) status = tmux.WaitForExit();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tmux.Format("alt=#{alternate_on} cursor=#{cursor_flag} wrap=#{wrap_flag}"), "alt=0 cursor=1 wrap=1");
}

TEST_F(SplashInTerminal, SixteenColoursWithoutTrueColour) {
    e2e::TmuxSession tmux("env -u COLORTERM " + kSplash, dir.path.string(), 100, 40);
    ASSERT_TRUE(tmux.WaitFor("\xE2\x96\x80"));
    EXPECT_TRUE(Shows(tmux, 40, "\x1b[47m"));  // light grey background on the panels
    EXPECT_TRUE(ShowsNowhere(tmux, 40, "38;2;"));
}

}  // namespace

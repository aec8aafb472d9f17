// splash in a real terminal without a display (tmux): the picture in
// character cells in the colours the terminal has, the bounce ended by a
// key, the terminal given back. The whole sequence to its end runs on the
// recording host (test_intro.cpp).

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

// No display, so splash takes the terminal.
const std::string kSplash =
    "env -u DISPLAY -u WAYLAND_DISPLAY " + testing_support::ShellWord(KORVENTA_BUILD_DIR "/splash");

// Colours as the pane's cells have them: "16:7" (the standard 16, bright
// ones 8-15), "256:248", "rgb:170,170,170".
struct PaneCell {
    std::string symbol, fg, bg;
};

// One captured line, cell by cell.
std::vector<PaneCell> Cells(const std::string& line) {
    std::vector<PaneCell> cells;
    std::string fg = "default", bg = "default";  // a line captured alone starts from the defaults
    for (size_t i = 0; i < line.size();) {
        if (line.compare(i, 2, "\x1b[") == 0) {
            size_t end = line.find('m', i);
            std::vector<int> p;
            for (size_t at = i + 2; at <= end;) {
                size_t next = std::min(line.find(';', at), end);
                p.push_back(next > at ? std::stoi(line.substr(at, next - at)) : 0);
                at = next + 1;
            }
            for (size_t k = 0; k < p.size(); ++k) {
                std::string* target = p[k] >= 40 && p[k] != 38 && !(p[k] >= 90 && p[k] <= 97) ? &bg : &fg;
                int v = p[k];
                if (v == 0) {
                    fg = bg = "default";
                } else if (v == 39 || v == 49) {
                    *target = "default";
                } else if ((v >= 30 && v <= 37) || (v >= 40 && v <= 47)) {
                    *target = "16:" + std::to_string(v % 10);
                } else if ((v >= 90 && v <= 97) || (v >= 100 && v <= 107)) {
                    *target = "16:" + std::to_string(v % 10 + 8);
                } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
                    if (p[k + 1] == 5 && k + 2 < p.size()) {
                        *target = "256:" + std::to_string(p[k + 2]);
                        k += 2;
                    } else if (p[k + 1] == 2 && k + 4 < p.size()) {
                        *target = "rgb:" + std::to_string(p[k + 2]) + "," + std::to_string(p[k + 3]) + "," +
                                  std::to_string(p[k + 4]);
                        k += 4;
                    }
                }
            }
            i = end + 1;
            continue;
        }
        size_t length = 1;
        unsigned char lead = static_cast<unsigned char>(line[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        cells.push_back({line.substr(i, length), fg, bg});
        i += length;
    }
    return cells;
}

// Rows first..last (1-based) with a cell that shows this colour: as its
// background, or in a symbol drawn in it.
bool ShowsIn(e2e::TmuxSession& tmux, int first, int last, const std::string& colour) {
    for (int row = first; row <= last; ++row)
        for (const PaneCell& cell : Cells(tmux.LineWithColours(row)))
            if (cell.bg == colour || (cell.symbol != " " && cell.fg == colour)) return true;
    return false;
}

// Any colour of this kind ("rgb:", "256:") anywhere.
bool UsesAny(e2e::TmuxSession& tmux, int rows, const std::string& kind) {
    for (int row = 1; row <= rows; ++row)
        for (const PaneCell& cell : Cells(tmux.LineWithColours(row)))
            if (cell.bg.rfind(kind, 0) == 0 || (cell.symbol != " " && cell.fg.rfind(kind, 0) == 0)) return true;
    return false;
}

class SplashInTerminal : public ::testing::Test {
protected:
    testing_support::TempDir dir;
};

TEST_F(SplashInTerminal, ShowsTheTitleAndTakesAKey) {
    const int rows = 45;
    e2e::TmuxSession tmux(kSplash, dir.path.string(), 120, rows, {"COLORTERM=truecolor"});
    const std::string grey = "rgb:170,170,170", white = "rgb:255,255,255";  // the panels' face, the frame
    ASSERT_TRUE(e2e::WaitUntil([&] { return ShowsIn(tmux, 36, rows, grey) && ShowsIn(tmux, 15, 16, white); }));
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
    EXPECT_TRUE(tmux.WaitForFormat("#{cursor_flag}", "0"));

    // The key ends the bounce: the title slides away and the countdown's
    // panel stands in the middle, nothing below it.
    tmux.SendKeys({"x"});
    EXPECT_TRUE(e2e::WaitUntil([&] {
        return ShowsIn(tmux, 20, 25, grey) && !ShowsIn(tmux, 15, 16, white) && !ShowsIn(tmux, 36, rows, grey);
    }));

    // Ended from outside, it gives the terminal back as it found it.
    ASSERT_TRUE(tmux.Signal(SIGTERM));
    EXPECT_TRUE(tmux.WaitForFormat("#{alternate_on}", "0"));
    EXPECT_EQ(tmux.Format("cursor=#{cursor_flag} wrap=#{wrap_flag}"), "cursor=1 wrap=1");
}

TEST_F(SplashInTerminal, ColoursTheTerminalHasWithoutTrueColour) {
    struct Case {
        const char* term;
        const char* lightGrey;  // the panels' face
        const char* notThere;
    };
    const Case cases[] = {
        {"xterm-256color", "256:248", "16:"},
        {"screen", "16:7", "256:"},  // 8 colours in terminfo: the 16 standard ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        // Nothing but TERM tells the colours: not the tmux the test runs in,
        // nor the emulator the tests were started from.
        e2e::TmuxSession tmux("env -u COLORTERM -u TMUX -u TERM_PROGRAM -u VTE_VERSION -u KONSOLE_VERSION "
                              "-u XTERM_VERSION -u KITTY_WINDOW_ID -u ALACRITTY_SOCKET -u ALACRITTY_LOG "
                              "-u ALACRITTY_WINDOW_ID " +
                                  kSplash,
                              dir.path.string(), 100, 40, {std::string("TERM=") + c.term});
        EXPECT_TRUE(e2e::WaitUntil([&] { return ShowsIn(tmux, 1, 40, c.lightGrey); }));
        EXPECT_FALSE(UsesAny(tmux, 40, c.notThere));
        EXPECT_FALSE(UsesAny(tmux, 40, "rgb:"));
    }
}

}  // namespace

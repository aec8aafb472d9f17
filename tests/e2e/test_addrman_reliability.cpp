// addrman in a real terminal under odd conditions: signals from outside
// and crashes, suspend and resume, a terminal too small, and random bytes
// on the input (a short run here; the monkey of the reliability tests goes
// through every screen at length). The terminal is always given back.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kAddrman = KORVENTA_BUILD_DIR "/addrman";

std::string TerminalModes(e2e::TmuxSession& tmux) {
    return tmux.Format("alt=#{alternate_on} mouse=#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag} "
                       "cursor=#{cursor_flag} wrap=#{wrap_flag} keypad=#{keypad_flag} insert=#{insert_flag}");
}
const std::string kRestored = "alt=0 mouse=000 cursor=1 wrap=1 keypad=0 insert=0";

// The start-up screen is up: the desktop, the main menu and the information line.
bool StartUpScreenShown(e2e::TmuxSession& tmux) {
    return tmux.WaitForLine(16, "╚════════════════╝") && tmux.WaitForLine(25, "Freier Arbeitsspeicher");
}

const std::string kRecord =
    "\"SCHMID\"\r\n\"HANS\"\r\n\"12345\"\r\n\"BERLIN\"\r\n\"HAUPTSTR. 1\"\r\n\"030123456      \"\r\n\r\n";

class AddrmanReliability : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(dir.path / "liste.dat", std::ios::binary) << kRecord; }
    testing_support::TempDir dir;
};

// SIGTERM is covered with the other ways out of addrman.
TEST_F(AddrmanReliability, SignalsAndCrashesGiveTheTerminalBack) {
    for (int sig : {SIGHUP, SIGINT, SIGSEGV, SIGABRT}) {
        e2e::TmuxSession tmux(kAddrman, dir.path.string());
        ASSERT_TRUE(tmux.WaitFor("Hauptmen")) << strsignal(sig);
        ASSERT_EQ(tmux.Format("#{alternate_on}"), "1");
        ASSERT_TRUE(tmux.Signal(sig)) << strsignal(sig);
        EXPECT_NE(tmux.WaitForExit(), -1) << strsignal(sig);
        EXPECT_EQ(TerminalModes(tmux), kRestored) << strsignal(sig);
    }
}

TEST_F(AddrmanReliability, CtrlZAndFgComeBackWithTheWholeScreen) {
    e2e::TmuxSession tmux("bash --norc --noprofile", dir.path.string());
    tmux.SendText(kAddrman);
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    ASSERT_TRUE(StartUpScreenShown(tmux));
    tmux.SendKeys({"Down"});
    // The bar on "Ansehen": bright white on black.
    ASSERT_TRUE(e2e::WaitUntil([&] { return tmux.LineWithColours(10).find("\x1b[97m\x1b[40mAnsehen") != std::string::npos; }));
    const std::vector<std::string> before = tmux.Lines();
    tmux.SendKeys({"C-z"});
    ASSERT_TRUE(tmux.WaitFor("Stopped"));
    EXPECT_EQ(TerminalModes(tmux), kRestored);
    tmux.SendText("fg");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForFormat("#{alternate_on}", "1"));
    e2e::WaitUntil([&] { return tmux.Lines() == before; });
    EXPECT_EQ(tmux.Lines(), before);
    tmux.SendKeys({"End", "Enter"});
    ASSERT_TRUE(tmux.WaitForFormat("#{alternate_on}", "0"));
    tmux.SendText("exit");
    tmux.SendKeys({"Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST_F(AddrmanReliability, ATooSmallTerminalShowsTheNoticeAndGrowingRepaintsExactly) {
    e2e::TmuxSession tmux(kAddrman, dir.path.string());
    ASSERT_TRUE(StartUpScreenShown(tmux));
    const std::vector<std::string> before = tmux.Lines();
    tmux.Resize(60, 20);
    EXPECT_TRUE(tmux.WaitFor("Fenster zu klein: 60 × 20"));
    tmux.Resize(80, 25);
    e2e::WaitUntil([&] { return tmux.Lines() == before; });
    EXPECT_EQ(tmux.Lines(), before);
    // The program goes on as before: the menu still answers.
    tmux.SendKeys({"End", "Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(TerminalModes(tmux), kRestored);
}

// A short run of random bytes, invalid UTF-8 among them, through the real
// terminal and its input decoding. Random keys may well reach "Ende" or end
// the program through the error handler, so addrman runs again and again;
// every run must end with code 0, and the last one still answers.
TEST_F(AddrmanReliability, RandomBytesOnTheInputNeverCrashIt) {
    const std::string codes = (dir.path / "exit-codes").string();
    const std::string loop = "export KORVENTA_LPT1=" + (dir.path / "lpt1.txt").string() + "; while :; do " + kAddrman +
                             "; echo $? >>" + codes + "; done";
    e2e::TmuxSession tmux("exec sh -c '" + loop + "'", dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    std::mt19937 random(20261222);
    size_t sent = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
         std::chrono::steady_clock::now() < end;) {
        std::string bytes;
        for (int i = 0; i < 16; ++i) {
            char ch = char(random() & 0xFF);
            // Not the bytes the terminal turns into signals or flow control,
            // nor NUL, which tmux cannot pass on.
            if (std::strchr("\x03\x1a\x1c\x11\x13", ch) || ch == 0) continue;
            bytes += ch;
        }
        tmux.SendText(bytes);
        sent += bytes.size();
        if (!std::ifstream(dir.path / "liste.dat")) std::ofstream(dir.path / "liste.dat", std::ios::binary) << kRecord;
    }
    // The program still answers: Esc leads back to its main menu, Enter out
    // of the prompts for a name (from the main menu Esc runs the item under
    // the bar, which Esc leaves again). A key now and then while watching.
    int polls = 0;
    EXPECT_TRUE(e2e::WaitUntil([&] {
        if (polls++ % 8 == 0) tmux.SendKeys({polls % 32 == 25 ? "Enter" : "Escape"});
        return tmux.Line(8).find("Hauptmenü") != std::string::npos &&
               tmux.Line(9).find("║ Aufnehmen      ║") != std::string::npos;
    })) << "no main menu after " << polls << " looks";
    std::ifstream in(codes);
    std::string code;
    int runs = 0;
    while (in >> code) {
        ++runs;
        EXPECT_EQ(code, "0") << "run " << runs;
    }
    std::printf("%zu random bytes sent, %d runs ended, all with code 0\n", sent, runs);
}

}  // namespace

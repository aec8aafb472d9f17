// addrman in a real terminal under odd conditions: signals from outside
// and crashes, suspend and resume, a terminal too small, and random bytes
// on the input. The terminal is always given back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kAddrman = KORVENTA_BUILD_DIR "/addrman";

std::string TerminalModes(e2e::TmuxSession& tmux) {
    return tmux.Format("alt=#{alternate_on} mouse=#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag} "
                       "cursor=#{cursor_flag} wrap=#{wrap_flag} keypad=#{keypad_flag} insert=#{insert_flag}");
}
const std::string kRestored = "alt=0 mouse=000 cursor=1 wrap=1 keypad=0 insert=0";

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
    tmux.SendKeys({"Down"});
    ASSERT_TRUE(tmux.WaitFor("Freier Arbeitsspeicher"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::string> before = tmux.Lines();
    tmux.SendKeys({"C-z"});
    ASSERT_TRUE(tmux.WaitFor("Stopped"));
    EXPECT_EQ(TerminalModes(tmux), kRestored);
    tmux.SendText("fg");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tmux.Lines(), before);
    tmux.SendKeys({"End", "Enter"});
    ASSERT_TRUE(tmux.WaitForFormat("#{alternate_on}", "0"));
    tmux.SendText("exit");
    tmux.SendKeys({"Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST_F(AddrmanReliability, ATooSmallTerminalShowsTheNoticeAndGrowingRepaintsExactly) {
    e2e::TmuxSession tmux(kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Freier Arbeitsspeicher"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::string> before = tmux.Lines();
    tmux.Resize(60, 20);
    EXPECT_TRUE(tmux.WaitFor("Fenster zu klein: 60 × 20"));
    tmux.Resize(80, 25);
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tmux.Lines(), before);
    // The program goes on as before: the menu still answers.
    tmux.SendKeys({"End", "Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(TerminalModes(tmux), kRestored);
}

// Started under a file-size limit (ulimit -f) the list file has reached:
// saving an address is a failed write like a full disk. The user is told,
// the file stays as it was, and the program goes on.
TEST_F(AddrmanReliability, AFileSizeLimitIsToldLikeAFullDisk) {
    std::string list;
    while (list.size() + kRecord.size() <= 1024) list += kRecord;  // just below the limit of 1024 bytes
    std::ofstream(dir.path / "liste.dat", std::ios::binary) << list;
    e2e::TmuxSession tmux("ulimit -f 2; " + kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    tmux.SendKeys({"Enter"});  // "Aufnehmen"
    ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
    tmux.SendText("neumann");
    tmux.SendKeys({"M-o"});
    ASSERT_TRUE(tmux.WaitFor("Kein Platz mehr für die Liste !")) << [&] {
        std::string all;
        for (const std::string& line : tmux.Lines()) all += line + "\n";
        return all;
    }();
    EXPECT_NE(tmux.Line(10).find("Nichts gespeichert, weiter mit Taste"), std::string::npos) << tmux.Line(10);
    std::ifstream in(dir.path / "liste.dat", std::ios::binary);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), list);
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForLine(7, "Name                "));  // a fresh form: the program goes on
    tmux.SendKeys({"Escape"});
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitForLine(9, "║ Aufnehmen      ║"));
    tmux.SendKeys({"End", "Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(TerminalModes(tmux), kRestored);
}

// A list without write permission is not written to, also by root, and
// the user is told so; "Ansehen" still shows it.
TEST_F(AddrmanReliability, AReadOnlyListIsToldAndKept) {
    chmod((dir.path / "liste.dat").c_str(), 0444);
    e2e::TmuxSession tmux(kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
    tmux.SendText("neumann");
    tmux.SendKeys({"M-o"});
    ASSERT_TRUE(tmux.WaitFor("Liste ist schreibgeschützt !"));
    EXPECT_NE(tmux.Line(10).find("Nichts gespeichert, weiter mit Taste"), std::string::npos) << tmux.Line(10);
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForLine(7, "Name                "));
    tmux.SendKeys({"Escape"});
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitForLine(9, "║ Aufnehmen      ║"));
    tmux.SendKeys({"Down", "Enter"});  // "Ansehen"
    EXPECT_TRUE(tmux.WaitFor("\"SCHMID\""));
    std::ifstream in(dir.path / "liste.dat", std::ios::binary);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), kRecord);
}

// Ten seconds of random bytes, invalid UTF-8 among them. Random keys may
// well reach "Ende" or end the program through the error handler, so
// addrman runs again and again; every run must end with code 0.
TEST_F(AddrmanReliability, RandomBytesOnTheInputNeverCrashIt) {
    const std::string codes = (dir.path / "exit-codes").string();
    const std::string loop = "export KORVENTA_LPT1=" + (dir.path / "lpt1.txt").string() + "; while :; do " + kAddrman +
                             "; echo $? >>" + codes + "; done";
    e2e::TmuxSession tmux("exec sh -c '" + loop + "'", dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    std::mt19937 random(20261222);
    size_t sent = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;) {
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
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ifstream in(codes);
    std::string code;
    int runs = 0;
    while (in >> code) {
        ++runs;
        EXPECT_EQ(code, "0") << "run " << runs;
    }
    // The program still answers: it is in the alternate screen, or about to be.
    EXPECT_TRUE(tmux.WaitForFormat("#{alternate_on}", "1"));
    std::printf("%zu random bytes sent, %d runs ended, all with code 0\n", sent, runs);
}

}  // namespace

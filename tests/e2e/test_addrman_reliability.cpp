// addrman in a real terminal under odd conditions: signals from outside
// and crashes, suspend and resume, a terminal too small, pastes, Alt with
// any key, and random bytes on the input (a short run here; the monkey of
// the reliability tests goes through every screen at length). The terminal
// is always given back.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kAddrman = testing_support::ShellWord(KORVENTA_BUILD_DIR "/addrman");

// The pane's modes, the keypad's and insert mode as well.
std::string AllModes(e2e::TmuxSession& tmux) {
    return e2e::TerminalModes(tmux) + " " + tmux.Format("keypad=#{keypad_flag} insert=#{insert_flag}");
}
const std::string kRestored = e2e::kRestoredModes + " keypad=0 insert=0";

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
        EXPECT_EQ(AllModes(tmux), kRestored) << strsignal(sig);
    }
}

// Whether the process has sig ignored, as the kernel reports it.
bool Ignores(int pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

// Every signal whose default action ends a program. addrman gives the
// terminal back and ends by the same signal; one it ignores (a write to a
// vanished pipe, a file size limit left to fail the write) leaves it running.
TEST_F(AddrmanReliability, EverySignalThatEndsItGivesTheTerminalBackFirst) {
    const std::vector<int> signals = {SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,  SIGXCPU,      SIGXFSZ,
                                      SIGPOLL, SIGPWR,  SIGSTKFLT, SIGSYS,    SIGTRAP,  SIGBUS,       SIGFPE,
                                      SIGILL,  SIGQUIT, SIGTERM,   SIGPIPE,   SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
    // All at once: each program in a terminal of its own.
    std::vector<std::unique_ptr<e2e::TmuxSession>> panes;
    for (size_t i = 0; i < signals.size(); ++i)
        panes.push_back(std::make_unique<e2e::TmuxSession>(kAddrman, dir.path.string()));
    std::vector<bool> ignored(signals.size());
    for (size_t i = 0; i < signals.size(); ++i) {
        const char* name = strsignal(signals[i]);
        e2e::TmuxSession& tmux = *panes[i];
        ASSERT_TRUE(tmux.WaitFor("Hauptmen")) << name;
        ASSERT_EQ(tmux.Format("#{alternate_on}"), "1") << name;
        ignored[i] = Ignores(tmux.Pid(), signals[i]);
        ASSERT_TRUE(tmux.Signal(signals[i])) << name;
    }
    for (size_t i = 0; i < signals.size(); ++i) {
        const int sig = signals[i];
        e2e::TmuxSession& tmux = *panes[i];
        if (sig == SIGPIPE) {
            EXPECT_TRUE(ignored[i]) << "a write to a closed pipe must not end it";
        }
        if (ignored[i]) {
            EXPECT_TRUE(sig == SIGPIPE || sig == SIGXFSZ) << strsignal(sig);
            tmux.SendKeys({"End", "Enter"});  // still there, and answering
            EXPECT_EQ(tmux.WaitForExit(), 0) << strsignal(sig);
        } else {
            EXPECT_EQ(tmux.WaitForExit(), 128 + sig) << strsignal(sig);
        }
        EXPECT_EQ(AllModes(tmux), kRestored) << strsignal(sig);
    }
}

// Started with signals ignored (nohup, a job control shell), it keeps them ignored.
TEST_F(AddrmanReliability, SignalsItWasStartedWithIgnoredStayIgnored) {
    e2e::TmuxSession tmux("trap '' XFSZ USR1 HUP; " + kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    for (int sig : {SIGXFSZ, SIGUSR1, SIGHUP}) ASSERT_TRUE(tmux.Signal(sig)) << strsignal(sig);
    tmux.SendKeys({"End", "Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(AllModes(tmux), kRestored);
}

TEST_F(AddrmanReliability, APasteFillsFieldsAndNeverPressesAKey) {
    e2e::TmuxSession tmux(kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
    // As the terminal pastes: line breaks and all, in bracketed paste.
    tmux.Tmux({"set-buffer", "-b", "lines", "M\xC3\xBCller\nHans\n"});
    tmux.Tmux({"paste-buffer", "-p", "-b", "lines", "-t", tmux.session});
    EXPECT_TRUE(tmux.WaitForLine(7, "Name        M\xC3\xBCller Hans    "));
    // A paste split across reads, with a line break, a Tab and an Esc in it.
    tmux.SendKeys({"Tab"});
    tmux.SendText("\x1b[200~Kl\xC3");
    tmux.SendText("\xA4re\r\n\t\x1b");
    tmux.SendText("x\x1b[201");
    tmux.SendText("~");
    EXPECT_TRUE(tmux.WaitForLine(9, "Vorname     Kl\xC3\xA4re x  "));
    // More than one read's worth, every line ending in a line break.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "Zeile " + std::to_string(i) + "\r\n";
    tmux.SendKeys({"Tab", "Tab"});
    const std::string file = (dir.path / "paste.txt").string();
    testing_support::Spit(file, many);
    tmux.Tmux({"load-buffer", "-b", "many", file});
    tmux.Tmux({"paste-buffer", "-p", "-b", "many", "-t", tmux.session});
    EXPECT_TRUE(tmux.WaitForLine(11, "Wohnort   Zeile"));
    // Keys after the paste act again: one Esc leaves the one form, nothing was saved.
    tmux.SendKeys({"Escape"});
    EXPECT_TRUE(tmux.WaitForLine(9, "\xE2\x95\x91 Aufnehmen      \xE2\x95\x91"));
    EXPECT_EQ(tmux.Line(3).find("Adressen aufnehmen"), std::string::npos);
    EXPECT_EQ(testing_support::Slurp((dir.path / "liste.dat").string()), kRecord);
    tmux.SendKeys({"End", "Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

// The rest of a paste that waited in the terminal while the program could
// not read (busy, or stopped as here) still belongs to the paste, however
// long it waited; a pause shorter than the paste's timeout does too.
TEST_F(AddrmanReliability, APasteGoesOnAfterAPauseAndWhileTheProgramCouldNotRead) {
    e2e::TmuxSession tmux(kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
    const int pid = tmux.Pid();
    ASSERT_GT(pid, 0);
    auto state = [&] { return testing_support::ProcessState(pid); };
    tmux.SendText("\x1b[200~ab");
    ASSERT_TRUE(tmux.WaitForLine(7, "Name        ab "));
    // The pause is what is tested, so it is timed: the program waits for
    // input past every other timeout of the decoder (an unfinished escape
    // sequence counts as it stands after 250 ms), well inside the paste's.
    const auto paused = std::chrono::steady_clock::now();
    ASSERT_TRUE(e2e::WaitUntil(
        [&] { return state() == 'S' && std::chrono::steady_clock::now() - paused > std::chrono::milliseconds(250); }));
    tmux.SendText("\r\nc");
    ASSERT_TRUE(tmux.WaitForLine(7, "Name        ab c "));
    // Stopped for longer than the paste's timeout, the rest waiting.
    ASSERT_TRUE(tmux.Signal(SIGSTOP));
    tmux.SendText("\r\nd\x1b[201~");
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(e2e::WaitUntil([&] {
        return state() == 'T' && std::chrono::steady_clock::now() - stopped >= std::chrono::milliseconds(1500);
    }));
    ASSERT_TRUE(tmux.Signal(SIGCONT));
    EXPECT_TRUE(tmux.WaitForLine(7, "Name        ab c d "));
    tmux.SendKeys({"Escape"});
    EXPECT_TRUE(tmux.WaitForLine(9, "\xE2\x95\x91 Aufnehmen      \xE2\x95\x91"));
    EXPECT_EQ(testing_support::Slurp((dir.path / "liste.dat").string()), kRecord);
}

// Alt with keys the PC gives an Alt code for, sent as terminals send them
// (Esc first, or a modifier parameter): none of them is an Esc that closes
// the form. Each ends the field's edit like any key the field leaves to the
// form; End then keeps the text and the next letter goes behind it.
TEST_F(AddrmanReliability, AltWithAnyKeyNeverClosesAForm) {
    const std::vector<std::vector<std::string>> rounds = {
        {"M-BSpace", "M-Enter", "M-Tab", "M-Escape", "M-,", "M-.", "M-/", "M-'", "M-`", "M-\\", "M-]"},
        {"M--", "M-=", "C-M-x", "C-M-a", "M-Up", "M-F5", "M-Home", "M-[", "M-KP*"},
        {"\x1b\xC3\xA4", "\x1b\xC3\xB6", "\x1b\xC3\xBC", "\x1b\xC3\x9F", "\x1b#", "\x1b<", "\x1b+", "\x1b\xE2\x82\xAC",
         "\x1b[27;3;13~", "\x1b[97;3u"},
    };
    e2e::TmuxSession tmux(kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    for (const auto& keys : rounds) {
        tmux.SendKeys({"Enter"});
        ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
        std::string typed;
        for (const std::string& k : keys) {
            const char letter = char('a' + typed.size());
            tmux.SendText(std::string(1, letter));
            typed += letter;
            if (k[0] == '\x1b') {
                tmux.SendText(k);
            } else {
                tmux.SendKeys({k});
            }
            tmux.SendKeys({"End"});
        }
        tmux.SendText("Z");
        EXPECT_TRUE(tmux.WaitForLine(7, "Name        " + typed + "Z ")) << tmux.Line(7);
        tmux.SendKeys({"Escape"});
        ASSERT_TRUE(tmux.WaitForLine(9, "\xE2\x95\x91 Aufnehmen      \xE2\x95\x91"));
    }
    EXPECT_EQ(testing_support::Slurp((dir.path / "liste.dat").string()), kRecord);
}

// tmux sends a line feed for the keypad's Enter key.
TEST_F(AddrmanReliability, TheKeypadEnterKeyIsEnter) {
    e2e::TmuxSession tmux(kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    tmux.SendKeys({"KPEnter"});
    ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
    tmux.SendText("Meier");
    tmux.SendKeys({"KPEnter"});
    tmux.SendText("Eva");
    EXPECT_TRUE(tmux.WaitForLine(9, "Vorname     Eva "));
    EXPECT_TRUE(tmux.WaitForLine(7, "Name        Meier "));
}

// A click where the program's screen is not shown, in the row and column
// of a button or scroll arrow: on the notice of a terminal too small, or
// beside the 80 x 25 cells of a larger one. It presses nothing; the same
// click on the screen does. Keys typed on the notice do nothing either.
TEST_F(AddrmanReliability, InputWhereTheScreenIsNotShownDoesNothing) {
    const std::string okPress = "\x1b[<0;14;20M", okRelease = "\x1b[<0;14;20m";  // the entry form's OK
    {
        e2e::TmuxSession tmux(kAddrman, dir.path.string());
        ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
        tmux.SendKeys({"Enter"});
        ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
        tmux.SendText("Meier");
        tmux.Resize(60, 22);
        ASSERT_TRUE(tmux.WaitFor("Fenster zu klein: 60"));
        tmux.SendText("xyz");
        tmux.SendKeys({"Enter", "Tab"});
        tmux.SendText(okPress + okRelease);
        // Once the notice follows a resize, the click sent before it has been read.
        tmux.Resize(70, 22);
        ASSERT_TRUE(tmux.WaitFor("Fenster zu klein: 70"));
        tmux.Resize(80, 25);
        ASSERT_TRUE(tmux.WaitForLine(7, "Name        Meier "));
        // Still in the name field, at its end.
        tmux.SendText("Q");
        ASSERT_TRUE(tmux.WaitForLine(7, "Name        MeierQ "));
        tmux.SendText(okPress + okRelease);
        // Saved once: the fresh form that follows the save stands empty.
        ASSERT_TRUE(tmux.WaitForLine(7, "Name                "));
        EXPECT_EQ(testing_support::Slurp((dir.path / "liste.dat").string()),
                  kRecord + "\"MEIERQ\"\r\n\"\"\r\n\"     \"\r\n\"\"\r\n\"\"\r\n\"               \"\r\n\r\n");
    }
    std::string records;
    for (int i = 1; i <= 5; ++i) records += kRecord;
    testing_support::Spit((dir.path / "liste.dat").string(), records);
    e2e::TmuxSession tmux(kAddrman, dir.path.string(), 120, 30);
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    tmux.SendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux.WaitForLine(2, "\"SCHMID\""));
    // Row 22 holds the scroll bar's down arrow in the last column.
    tmux.SendText("\x1b[<0;110;22M\x1b[<0;110;22m\x1b[<0;80;22M\x1b[<0;80;22m");
    ASSERT_TRUE(tmux.WaitForLine(2, "\"HANS\""));
    EXPECT_NE(tmux.Line(3).find("\"12345\""), std::string::npos) << "scrolled twice";
}

TEST_F(AddrmanReliability, CtrlZAndFgComeBackWithTheWholeScreen) {
    e2e::TmuxSession tmux("bash --norc --noprofile", dir.path.string());
    tmux.SendText(kAddrman);
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    ASSERT_TRUE(StartUpScreenShown(tmux));
    tmux.SendKeys({"Down"});
    // The bar on "Ansehen": bright white on black.
    ASSERT_TRUE(e2e::WaitUntil(
        [&] { return tmux.LineWithColours(10).find("\x1b[38;5;231m\x1b[48;5;16mAnsehen") != std::string::npos; }));
    const std::vector<std::string> before = tmux.Lines();
    tmux.SendKeys({"C-z"});
    ASSERT_TRUE(tmux.WaitFor("Stopped"));
    EXPECT_EQ(AllModes(tmux), kRestored);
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
    EXPECT_EQ(AllModes(tmux), kRestored);
}

// The notice fits every size: whole, wrapped at blanks, or shortened.
TEST_F(AddrmanReliability, TheTooSmallNoticeFitsEverySize) {
    const struct {
        int width, height;
        std::vector<std::string> lines;
    } cases[] = {
        {80,
         24,
         {"Fenster zu klein: 80 \xC3\x97 24", "Bitte auf mindestens 80 \xC3\x97 25 Zeichen vergr\xC3\xB6\xC3\237ern.",
          "Esc beendet das Programm."}},
        {40,
         10,
         {"Fenster zu klein: 40 \xC3\x97 10", "Bitte auf mindestens 80 \xC3\x97 25 Zeichen",
          "vergr\xC3\xB6\xC3\237ern.", "Esc beendet das Programm."}},
        {20, 5, {"Fenster zu klein:", "20 \xC3\x97 5", "Mindestens 80 \xC3\x97 25", "Zeichen.", "Esc beendet."}},
        {16, 2, {"Zu klein,", "Esc beendet."}},
        {10, 3, {"Zu klein,", "mindestens", "80 \xC3\x97 25."}},
        {8, 1, {"Zu klein"}},
        {1, 1, {}},
    };
    e2e::TmuxSession tmux(kAddrman, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    for (const auto& c : cases) {
        tmux.Resize(c.width, c.height);
        std::vector<std::string> expected = c.lines;
        expected.resize(size_t(c.height));
        const bool shown = e2e::WaitUntil([&] { return tmux.Lines() == expected; });
        EXPECT_TRUE(shown) << c.width << " x " << c.height << ": " << testing::PrintToString(tmux.Lines());
    }
    tmux.Resize(80, 25);
    ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
    tmux.SendKeys({"End", "Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

// xterm's default 80 x 24, or tmux with its status line: the notice says
// how to leave, and Esc ends the program as a normal end does, also with
// an address typed into the form and not saved: the list stays as it was.
TEST_F(AddrmanReliability, EscOnTheTooSmallNoticeEndsTheProgram) {
    for (bool inForm : {false, true}) {
        SCOPED_TRACE(inForm ? "from the entry form" : "started too small");
        e2e::TmuxSession tmux(kAddrman, dir.path.string(), 80, inForm ? 25 : 24);
        if (inForm) {
            ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
            tmux.SendKeys({"Enter"});
            ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
            tmux.SendText("Meier");
            ASSERT_TRUE(tmux.WaitForLine(7, "Name        Meier "));
            tmux.Resize(80, 24);
        }
        ASSERT_TRUE(tmux.WaitForLine(3, "Esc beendet das Programm."));
        EXPECT_EQ(tmux.Line(1), "Fenster zu klein: 80 \xC3\x97 24");
        tmux.SendKeys({"Escape"});
        EXPECT_EQ(tmux.WaitForExit(), 0);
        EXPECT_EQ(AllModes(tmux), kRestored);
        EXPECT_EQ(testing_support::Slurp((dir.path / "liste.dat").string()), kRecord);
    }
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
    ASSERT_TRUE(tmux.WaitForLine(7, "neumann"));  // the form with the typing: the program goes on
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitForLine(9, "║ Aufnehmen      ║"));
    tmux.SendKeys({"End", "Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(AllModes(tmux), kRestored);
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
    ASSERT_TRUE(tmux.WaitForLine(7, "neumann"));
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitForLine(9, "║ Aufnehmen      ║"));
    tmux.SendKeys({"Down", "Enter"});  // "Ansehen"
    EXPECT_TRUE(tmux.WaitFor("\"SCHMID\""));
    std::ifstream in(dir.path / "liste.dat", std::ios::binary);
    std::stringstream now;
    now << in.rdbuf();
    EXPECT_EQ(now.str(), kRecord);
}

// A short run of random bytes, invalid UTF-8 among them, through the real
// terminal and its input decoding. Random keys may well reach "Ende" or end
// the program through the error handler, so addrman runs again and again;
// every run must end with code 0, and the last one still answers.
TEST_F(AddrmanReliability, RandomBytesOnTheInputNeverCrashIt) {
    const std::string codes = (dir.path / "exit-codes").string();
    const std::string loop = "export KORVENTA_LPT1=" + (dir.path / "lpt1.txt").string() + "; while :; do " + kAddrman +
                             "; echo $? >>" + codes + "; done";
    e2e::TmuxSession tmux("exec sh -c " + testing_support::ShellWord(loop), dir.path.string());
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
    })) << "no main menu after "
        << polls << " looks";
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

// The terminal host in a real terminal (tmux): what the user sees, what the
// mouse does, and a terminal given back intact on every way out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/files.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

const std::string kDemoPath = KORVENTA_BUILD_DIR "/platform-demo";
const std::string kDemo = testing_support::ShellWord(kDemoPath);
const std::string kAddrman = testing_support::ShellWord(KORVENTA_BUILD_DIR "/addrman");
// Nothing of the emulator the tests run in, nor of tmux, tells the colours.
const std::string kNoEmulator =
    "env -u COLORTERM -u TMUX -u TERM_PROGRAM -u VTE_VERSION -u KONSOLE_VERSION -u XTERM_VERSION "
    "-u KITTY_WINDOW_ID -u ALACRITTY_SOCKET -u ALACRITTY_LOG -u ALACRITTY_WINDOW_ID ";

// The pane's modes that a program may change and must give back.
using e2e::TerminalModes;
const std::string kRestored = e2e::kRestoredModes;

// Whether the pane has bracketed paste on, once the program has ended: the
// pane echoes what is pasted, and tmux puts the paste markers around it
// only for a program that asked for them.
bool PasteBracketsOn(e2e::TmuxSession& tmux) {
    tmux.Tmux({"set-buffer", "-b", "probe", "paste-probe"});
    tmux.Tmux({"paste-buffer", "-p", "-b", "probe", "-t", tmux.session});
    EXPECT_TRUE(tmux.WaitFor("paste-probe"));
    for (const std::string& line : tmux.Lines())
        if (line.find("paste-probe") != std::string::npos) return line.find("[200~") != std::string::npos;
    return false;
}

class TerminalHost : public ::testing::Test {
protected:
    testing_support::TempDir dir;
};

TEST_F(TerminalHost, ShowsTheScreenAndTakesUmlautsAndClicks) {
    e2e::TmuxSession tmux(kDemo, dir.path.string(), 100, 30);
    ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
    EXPECT_EQ(tmux.Format("alt=#{alternate_on} mouse=#{mouse_any_flag}#{mouse_sgr_flag}"), "alt=1 mouse=11");
    // The full block is a blank in its colour: no seams between blocks.
    EXPECT_NE(tmux.Line(16).find("╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌   ▄ ▌ ▐ ▀"), std::string::npos);
    EXPECT_NE(tmux.Line(3).find("☺ ☻ ♥"), std::string::npos);
    // The colour table's row for a blue background: black, then blue letters
    // and blocks, in the 256-colour cube's nearest entries (TERM=xterm-256color).
    EXPECT_NE(tmux.LineWithColours(4).find("\x1b[38;5;16mA\x1b[48;5;16m \x1b[38;5;19m\x1b[48;5;19mA "
                                           "\x1b[38;5;34mA\x1b[48;5;34m "),
              std::string::npos)
        << tmux.LineWithColours(4);

    tmux.SendText("äöüß§");
    EXPECT_TRUE(tmux.WaitFor("Getippt: äöüß§"));
    tmux.SendText("\x1b[<0;10;5M\x1b[<0;10;5m");
    EXPECT_TRUE(tmux.WaitFor("Maus: Zeile 5, Spalte 10, Tasten 0, Klicks 1"));

    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(TerminalModes(tmux), kRestored);
    EXPECT_FALSE(PasteBracketsOn(tmux));
}

TEST_F(TerminalHost, SmallTerminalShowsANoticeAndGrowingRepaintsExactly) {
    e2e::TmuxSession tmux(kDemo, dir.path.string());
    ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
    std::vector<std::string> before = tmux.Lines();
    tmux.Resize(60, 20);
    EXPECT_TRUE(tmux.WaitFor("Fenster zu klein: 60 × 20"));
    tmux.Resize(80, 25);
    ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
    EXPECT_EQ(tmux.Lines(), before);
}

TEST_F(TerminalHost, SignalsFromOutsideGiveTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        e2e::TmuxSession tmux(kDemo, dir.path.string());
        ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
        ASSERT_TRUE(tmux.Signal(sig)) << strsignal(sig);
        EXPECT_NE(tmux.WaitForExit(), -1) << strsignal(sig);
        EXPECT_EQ(TerminalModes(tmux), kRestored) << strsignal(sig);
        EXPECT_FALSE(PasteBracketsOn(tmux)) << strsignal(sig);
    }
}

// The bytes the pane's program wrote to output (by pipe-pane, started
// before the pane is told to go on with Enter), once it has ended.
std::string BytesWritten(const std::string& output) {
    std::string bytes;
    e2e::WaitUntil([&] {
        bytes = testing_support::Slurp(output).value_or("");
        return bytes.find("[exit") != std::string::npos;
    });
    return bytes;
}

// xterm types Alt+letter as the letter with its eighth bit set ("ö" for
// Alt+V) unless asked to send an Esc before it. The program asks, saving
// the user's setting first, and gives it back on the way out. tmux keeps
// no such mode, so the bytes themselves are read.
TEST_F(TerminalHost, AsksForAltAsEscAndGivesTheSettingBack) {
    const std::string output = (dir.path / "output").string();
    e2e::TmuxSession tmux("read -r go; " + kDemo, dir.path.string());
    tmux.Tmux({"pipe-pane", "-t", tmux.session, "-o", "cat >>" + output});
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    const std::string bytes = BytesWritten(output);
    const size_t save = bytes.find("\x1b[?1036;1039s"), ask = bytes.find("\x1b[?1036;1039h");
    const size_t back = bytes.rfind("\x1b[?1036;1039r");
    ASSERT_NE(save, std::string::npos);
    ASSERT_NE(ask, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    EXPECT_LT(save, ask);
    EXPECT_LT(ask, back);
    EXPECT_EQ(bytes.find("\x1b[?1036;1039h", back), std::string::npos);
}

// TERM=linux on a terminal that is no console: its palette cannot be read,
// so none is set, and none is reset to the console's default at the end
// (ESC ] R), which would lose a user's own palette on a console reached
// where it cannot be asked.
TEST_F(TerminalHost, TermLinuxOnATerminalThatIsNoConsoleLeavesThePaletteAlone) {
    const std::string output = (dir.path / "output").string();
    e2e::TmuxSession tmux("read -r go; " + kDemo, dir.path.string(), 80, 25, {"TERM=linux"});
    tmux.Tmux({"pipe-pane", "-t", tmux.session, "-o", "cat >>" + output});
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    const std::string bytes = BytesWritten(output);
    ASSERT_NE(bytes.find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b]P"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b]R"), std::string::npos);
    EXPECT_EQ(TerminalModes(tmux), kRestored);
}

// A terminal without an alternate screen (GNU screen by default, the linux
// console; here tmux with it switched off) keeps what was drawn: the
// program leaves it empty, the shell's next line at the top.
TEST_F(TerminalHost, WithoutAnAlternateScreenNothingOfTheProgramStays) {
    e2e::TmuxSession tmux("read -r go; " + kDemo, dir.path.string());
    tmux.Tmux({"set-option", "-w", "-t", tmux.session, "alternate-screen", "off"});
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
    ASSERT_TRUE(tmux.WaitFor("Esc beendet"));
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    std::vector<std::string> lines = tmux.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[exit 0]");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "row " << i + 1;
}

TEST_F(TerminalHost, CtrlZSuspendsAndFgRepaints) {
    e2e::TmuxSession tmux("bash --norc --noprofile", dir.path.string());
    tmux.SendText(kDemo);
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
    tmux.SendKeys({"C-z"});
    ASSERT_TRUE(tmux.WaitFor("Stopped"));
    EXPECT_EQ(TerminalModes(tmux), kRestored);
    tmux.SendText("fg");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
    EXPECT_TRUE(tmux.WaitFor("Esc beendet"));
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitForFormat("#{alternate_on}", "0"));
    tmux.SendText("exit");
    tmux.SendKeys({"Enter"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

TEST_F(TerminalHost, AButtonHeldWhenTheProgramStoppedIsUpWhenItGoesOn) {
    // What the mouse did while the program was stopped never reaches it:
    // the button counts as let go, or it would stay held for good (an arrow
    // repeating on its own until the next click).
    for (bool fromOutside : {false, true}) {
        SCOPED_TRACE(fromOutside ? "SIGSTOP and SIGCONT" : "Ctrl+Z and fg");
        e2e::TmuxSession tmux(fromOutside ? kDemo : "bash --norc --noprofile", dir.path.string());
        if (!fromOutside) {
            tmux.SendText(kDemo);
            tmux.SendKeys({"Enter"});
        }
        ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
        tmux.SendText("\x1b[<0;10;5M");
        ASSERT_TRUE(tmux.WaitFor("Maus: Zeile 5, Spalte 10, Tasten 1, Klicks 1"));
        if (fromOutside) {
            ASSERT_TRUE(tmux.Signal(SIGSTOP));
            ASSERT_TRUE(tmux.Signal(SIGCONT));
        } else {
            tmux.SendKeys({"C-z"});
            ASSERT_TRUE(tmux.WaitFor("Stopped"));
            tmux.SendText("fg");
            tmux.SendKeys({"Enter"});
        }
        EXPECT_TRUE(tmux.WaitFor("Maus: Zeile 5, Spalte 10, Tasten 0, Klicks 1"));
        tmux.SendText("\x1b[<0;12;6M\x1b[<0;12;6m");
        EXPECT_TRUE(tmux.WaitFor("Maus: Zeile 6, Spalte 12, Tasten 0, Klicks 2"));
        tmux.SendKeys({"Escape"});
        if (fromOutside) {
            EXPECT_EQ(tmux.WaitForExit(), 0);
        } else {
            ASSERT_TRUE(tmux.WaitForFormat("#{alternate_on}", "0"));
            tmux.SendText("exit");
            tmux.SendKeys({"Enter"});
            EXPECT_EQ(tmux.WaitForExit(), 0);
        }
    }
}

// addrman's desktop (row 2: full blocks, blue on grey) and the main menu's
// bar (row 9: bright white on black) in the colours the terminal has.
TEST_F(TerminalHost, TheDesktopIsSeamlessVgaBlueInTheBestColoursTheTerminalHas) {
    const std::string garbage = (dir.path / "garbage").string();
    testing_support::Spit(garbage, std::string(100, '\xff'));
    const struct {
        const char* what;
        std::string command;
        std::vector<std::string> environment;
        const char* desktop;
        const char* bar;
        const char* mouse;
    } cases[] = {
        {"tmux-256color in tmux",
         kAddrman,
         {"TERM=tmux-256color"},
         "\x1b[38;5;19m\x1b[48;5;19m",
         "\x1b[38;5;231m\x1b[48;5;16mAufnehmen",
         "11"},
        // as over ssh: only the terminal's answer (tmux's own) tells
        {"xterm, nothing else",
         kNoEmulator + kAddrman,
         {"TERM=xterm"},
         "\x1b[38;5;19m\x1b[48;5;19m",
         "\x1b[38;5;231m\x1b[48;5;16mAufnehmen",
         "11"},
        {"ansi: not asked, nothing tells",
         kNoEmulator + kAddrman,
         {"TERM=ansi"},
         "\x1b[34m\x1b[44m",
         "\x1b[97m\x1b[40mAufnehmen",
         "00"},
        {"xterm in XTerm",
         kNoEmulator + "XTERM_VERSION='XTerm(379)' " + kAddrman,
         {"TERM=xterm"},
         "\x1b[38;5;19m\x1b[48;5;19m",
         "\x1b[38;5;231m\x1b[48;5;16mAufnehmen",
         "11"},
        {"24-bit colour",
         kAddrman,
         {"TERM=xterm-256color", "COLORTERM=truecolor"},
         "\x1b[38;2;0;0;170m\x1b[48;2;0;0;170m",
         "\x1b[38;2;255;255;255m\x1b[48;2;0;0;0mAufnehmen",
         "11"},
        {"no entry for TERM, garbage for a database",
         kNoEmulator + kAddrman,
         {"TERM=foo", "TERMINFO=" + garbage},
         "\x1b[34m\x1b[44m",
         "\x1b[97m\x1b[40mAufnehmen",
         "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::TmuxSession tmux(c.command, dir.path.string(), 80, 25, c.environment);
        ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
        // The first frames may come before the terminal's answer.
        e2e::WaitUntil([&] { return tmux.LineWithColours(2) == c.desktop; });
        EXPECT_EQ(tmux.LineWithColours(2), c.desktop);
        EXPECT_NE(tmux.LineWithColours(9).find(c.bar), std::string::npos) << tmux.LineWithColours(9);
        for (const std::string& line : tmux.Lines()) EXPECT_EQ(line.find("\u2588"), std::string::npos) << line;
        EXPECT_EQ(tmux.Format("#{mouse_any_flag}#{mouse_sgr_flag}"), c.mouse);
        tmux.SendKeys({"End", "Enter"});  // Ende
        EXPECT_EQ(tmux.WaitForExit(), 0);
    }
}

// GNU screen 4.9 holds a lone Esc back while mouse reports are on, until
// the next key sends both: every Esc took two, the second one acting as
// well. Under screen (in tmux, to read it) one Esc closes addrman's entry
// form at once, with STY as screen sets it and without it as over ssh,
// where screen's own answer to the device attributes tells, and in a tmux
// started in screen, which answers as tmux.
TEST_F(TerminalHost, UnderGnuScreenOneEscClosesAForm) {
#ifndef KORVENTA_SCREEN
    GTEST_SKIP() << "GNU screen is not installed";
#else
    const std::filesystem::path sockets = dir.path / "screens", rc = dir.path / "screenrc";
    std::filesystem::create_directory(sockets);
    std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
    // The pane's end is the session's end: nothing stays behind detached.
    testing_support::Spit(rc.string(), "autodetach off\nstartup_message off\n");
    // Each screen server started here, by the pid in its socket's name.
    struct EndScreens {
        std::filesystem::path sockets;
        ~EndScreens() {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(sockets, error)) {
                const pid_t pid = pid_t(std::atoi(entry.path().filename().c_str()));
                if (pid <= 0) continue;
                kill(pid, SIGTERM);
                e2e::WaitUntil([&] { return testing_support::Ended(pid); });
            }
        }
    } endScreens{sockets};
    // tmux started in screen answers for itself, and would pass the mouse
    // reports on to screen: its own server, ended with the test.
    const std::string innerSocket = (dir.path / "inner.sock").string(), innerConf = (dir.path / "inner.conf").string();
    testing_support::Spit(innerConf, "set -s escape-time 10\nset -g status off\n");
    struct EndInnerTmux {
        std::string socket;
        ~EndInnerTmux() {
            const std::string kill = "tmux -S " + socket + " kill-server 2>/dev/null";
            [[maybe_unused]] const int status = std::system(kill.c_str());
        }
    } endInnerTmux{innerSocket};
    const struct {
        const char* name;
        std::string program;
    } cases[] = {
        {"STY set", kAddrman},
        {"STY not set", "env -u STY " + kAddrman},
        {"tmux in screen", "env -u TMUX tmux -S " + innerSocket + " -f " + innerConf + " new-session " + kAddrman},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string command =
            "SCREENDIR=" + sockets.string() + " " KORVENTA_SCREEN " -c " + rc.string() + " " + c.program;
        e2e::TmuxSession tmux(command, dir.path.string());
        ASSERT_TRUE(tmux.WaitFor("Hauptmen"));
        tmux.SendKeys({"Enter"});
        ASSERT_TRUE(tmux.WaitFor("Adressen aufnehmen"));
        tmux.SendKeys({"Escape"});
        EXPECT_TRUE(e2e::WaitUntil([&] {
            const std::vector<std::string> lines = tmux.Lines();
            return std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("Adressen aufnehmen") != std::string::npos;
            });
        }));
        // No mouse reports reach the terminal screen is in.
        EXPECT_EQ(tmux.Format("#{mouse_any_flag}"), "0");
        tmux.SendKeys({"End", "Enter"});  // Ende
        EXPECT_NE(tmux.WaitForExit(), -1);
    }
#endif
}

// tmux, whose TERM is often screen as well, answers as tmux: with neither
// STY nor TMUX to tell (over ssh) the mouse is asked for once it has.
TEST_F(TerminalHost, TmuxNamedScreenGetsTheMouseOnceItAnswers) {
    e2e::TmuxSession tmux(kNoEmulator + kDemo, dir.path.string(), 80, 25, {"TERM=screen"});
    ASSERT_TRUE(tmux.WaitFor("Plattform-Demo"));
    EXPECT_TRUE(tmux.WaitForFormat("#{mouse_any_flag}#{mouse_sgr_flag}", "11"));
    tmux.SendText("\x1b[<0;10;5M\x1b[<0;10;5m");
    EXPECT_TRUE(tmux.WaitFor("Maus: Zeile 5, Spalte 10, Tasten 0, Klicks 1"));
    tmux.SendKeys({"Escape"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(TerminalModes(tmux), kRestored);
}

TEST_F(TerminalHost, ATerminalThatCannotPlaceTheCursorIsNoTerminal) {
    e2e::TmuxSession tmux(kDemo, dir.path.string(), 80, 25, {"TERM=dumb"});
    EXPECT_EQ(tmux.WaitForExit(), 2);
    EXPECT_TRUE(tmux.WaitFor("needs a terminal"));
}

TEST(NoTerminal, SaysSoAndExitsWithTwo) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    char* argv[] = {const_cast<char*>(kDemoPath.c_str()), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(err[0]);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(text.find("needs a terminal"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace

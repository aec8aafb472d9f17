// What the terminal host learns from terminfo and the environment, and what
// it chooses from that: colours, mouse, whether it can draw at all, and the
// Linux console's palette.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/terminfo.h"
#include "tests/support/temp_dir.h"

namespace {

using term::ColorMode;
using term::TerminalEnvironment;
using term::TerminfoEntry;

// Entries compiled for the test, found through TERMINFO before the system's.
class Terminfo : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream source(dir.path / "entries.src");
        source << "k-base|test terminal,\n\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J,\n"
                  "k-rgb|flag RGB,\n\tRGB, colors#256, use=k-base,\n"
                  "k-tc|flag Tc,\n\tTc, colors#8, use=k-base,\n"
                  "k-direct|direct colours,\n\tcolors#0x1000000, kmous=\\E[<, use=k-base,\n"
                  "k-88|88 colours,\n\tcolors#88, kmous=\\E[M, use=k-base,\n"
                  "k-hardcopy|no cursor addressing,\n\tcols#80, hc,\n";
        source.close();
        const std::string compile = "tic -x -o " + dir.path.string() + " " + (dir.path / "entries.src").string();
        ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
        const char* old = std::getenv("TERMINFO");
        if (old) saved = old, hadTerminfo = true;
        setenv("TERMINFO", dir.path.c_str(), 1);
        fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    void TearDown() override {
        if (hadTerminfo)
            setenv("TERMINFO", saved.c_str(), 1);
        else
            unsetenv("TERMINFO");
        if (fd >= 0) close(fd);
    }
    TerminfoEntry Read(const char* name) { return term::ReadTerminfoEntry(name, fd); }

    testing_support::TempDir dir;
    std::string saved;
    bool hadTerminfo = false;
    int fd = -1;
};

TEST_F(Terminfo, TheFactsOfAnEntryAreItsCapabilities) {
    const struct {
        const char* name;
        bool found, mouse;
        int colours;
        bool direct, cursor;
    } cases[] = {
        {"xterm-256color", true, true, 256, false, true}, {"xterm", true, true, 8, false, true},
        {"tmux-256color", true, true, 256, false, true},  {"linux", true, true, 8, false, true},
        {"dumb", true, false, 0, false, false},           {"k-base", true, false, 0, false, true},
        {"k-rgb", true, false, 256, true, true},          {"k-tc", true, false, 8, true, true},
        {"k-direct", true, true, 1 << 24, true, true},    {"k-88", true, true, 88, false, true},
        {"k-hardcopy", true, false, 0, false, false},     {"no-such-terminal", false, false, 0, false, false},
        {"../x/xterm", false, false, 0, false, false},    {"", false, false, 0, false, false},
        {nullptr, false, false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(none)");
        const TerminfoEntry f = Read(c.name);
        EXPECT_EQ(f.found, c.found);
        EXPECT_EQ(f.mouse, c.mouse);
        EXPECT_EQ(f.colours, c.colours);
        EXPECT_EQ(f.directColour, c.direct);
        EXPECT_EQ(f.cursorAddressing, c.cursor);
    }
}

TEST_F(Terminfo, ALineCanBeWrittenOverOnlyWhereTheEntrySaysHow) {
    const struct {
        const char* name;
        const char* back;
        const char* clear;
    } cases[] = {
        {"xterm", "\r", "\x1b[K"}, {"vt100", "\r", "\x1b[K"},  // its padding $<3> is none of the terminal's bytes
        {"dumb", "\r", ""},        {"k-base", "", ""},        {"no-such-terminal", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TerminfoEntry f = Read(c.name);
        EXPECT_EQ(f.carriageReturn, c.back);
        EXPECT_EQ(f.clearToLineEnd, c.clear);
    }
}

TEST_F(Terminfo, ADamagedEntryOrDatabaseIsNoEntry) {
    // Garbage where the compiled entry is expected, under both directory
    // schemes; an entry cut short; and a database that is a file.
    for (const std::string sub : {"k", "6b"}) {
        // 6b is the hexadecimal code of the letter k: some databases name the subdirectory by the
        // first letter, others by its code. tic has already made one of the two, which
        // create_directories accepts.
        std::filesystem::create_directories(dir.path / sub);
        std::ofstream(dir.path / sub / "k-garbage") << std::string(300, '\xff');
        std::ofstream(dir.path / sub / "k-empty");
    }
    // Reads back what tic wrote for k-rgb, so the entry cut short below begins with genuine bytes.
    // This counts on tic having used the letter directory.
    std::ifstream whole(dir.path / "k" / "k-rgb", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    for (const std::string sub : {"k", "6b"})
        std::ofstream(dir.path / sub / "k-cut", std::ios::binary) << bytes.substr(0, 20);
    // k-cut is the hardest of the three. Its 20 bytes hold the complete 12-byte header and 8 bytes
    // of the names, so it starts like a good entry and ends before the sizes given in its header
    // are reached.
    for (const char* name : {"k-garbage", "k-empty", "k-cut"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Read(name).found);
    }
    std::ofstream(dir.path / "not-a-dir") << "terminfo";
    // k-rgb exists only in the temporary directory, so it must disappear once TERMINFO names a
    // plain file. TearDown puts the variable back.
    setenv("TERMINFO", (dir.path / "not-a-dir").c_str(), 1);
    EXPECT_FALSE(Read("k-rgb").found);
    EXPECT_TRUE(Read("xterm").found);  // the system's entries still count
}

TEST(TerminalChoice, ColoursFromFactsAndEnvironment) {
    const TerminfoEntry none{}, ansi8{true, true, 8, false, true}, ansi16{true, true, 16, false, true},
        cube{true, true, 256, false, true}, direct{true, true, 1 << 24, true, true};
    auto env = [](const char* term, const char* colorTerm = "", bool emulator = false, bool console = false) {
        return TerminalEnvironment{term, colorTerm, emulator, console};
    };
    const struct {
        const char* what;
        TerminfoEntry facts;
        TerminalEnvironment environment;
        ColorMode expected;
    } cases[] = {
        {"COLORTERM truecolor", ansi8, env("xterm", "truecolor"), ColorMode::TrueColor},
        {"COLORTERM 24bit", none, env("foo", "24bit"), ColorMode::TrueColor},
        {"direct colour entry", direct, env("xterm-direct"), ColorMode::TrueColor},
        {"256 in terminfo", cube, env("xterm-256color"), ColorMode::Cube256},
        {"xterm with XTERM_VERSION", ansi8, env("xterm", "", true), ColorMode::Cube256},
        {"unknown name in a known emulator", none, env("foo", "", true), ColorMode::Cube256},
        {"plain xterm entry alone", ansi8, env("xterm"), ColorMode::Ansi16},
        {"16 colours alone", ansi16, env("rxvt"), ColorMode::Ansi16},
        {"unknown name alone", none, env("foo"), ColorMode::Ansi16},
        {"COLORTERM of another kind", ansi8, env("xterm", "yes"), ColorMode::Ansi16},
        {"Linux console", ansi8, env("linux", "", false, true), ColorMode::Ansi16},
        {"Linux console, whatever else is said", direct, env("linux", "truecolor", true, true), ColorMode::Ansi16},
    };
    for (const auto& c : cases) EXPECT_EQ(term::ChooseColorMode(c.facts, c.environment), c.expected) << c.what;
}

// Over ssh no emulator's variable arrives: an answer to the secondary device
// attributes query shows that an xterm-like emulator is there.
TEST(TerminalChoice, AnAnswerToTheAttributesQueryGivesAnXtermTheCube) {
    const TerminfoEntry none{}, mono{true, true, 0, false, true}, ansi8{true, true, 8, false, true},
        ansi16{true, true, 16, false, true}, cube{true, true, 256, false, true}, plain{true, false, 0, false, true};
    auto env = [](const char* term, const char* colorTerm = "", bool emulator = false, bool console = false) {
        return TerminalEnvironment{term, colorTerm, emulator, console};
    };
    const struct {
        const char* what;
        TerminfoEntry facts;
        TerminalEnvironment environment;
        bool ask;
        ColorMode answered;
    } cases[] = {
        {"xterm over ssh", ansi8, env("xterm"), true, ColorMode::Cube256},
        {"xterm-16color", ansi16, env("xterm-16color"), true, ColorMode::Cube256},
        {"xterm-color", ansi8, env("xterm-color"), true, ColorMode::Cube256},
        {"xterm-mono: no colours at all", mono, env("xterm-mono"), false, ColorMode::Ansi16},
        {"no entry for an xterm name", none, env("xterm-foo"), false, ColorMode::Ansi16},
        {"vt100", plain, env("vt100"), false, ColorMode::Ansi16},
        {"ansi", ansi8, env("ansi"), false, ColorMode::Ansi16},
        {"rxvt, not of the family", ansi16, env("rxvt"), false, ColorMode::Ansi16},
        {"Linux console named xterm", ansi8, env("xterm", "", false, true), false, ColorMode::Ansi16},
        {"256 known already", cube, env("xterm-256color"), false, ColorMode::Cube256},
        {"XTerm seen already", ansi8, env("xterm", "", true), false, ColorMode::Cube256},
        {"24-bit known already", ansi8, env("xterm", "truecolor"), false, ColorMode::TrueColor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(term::AskDeviceAttributes(c.facts, c.environment), c.ask);
        EXPECT_EQ(term::ChooseColorMode(c.facts, c.environment, true), c.answered);
        // without an answer, nothing changes
        if (c.ask) {
            EXPECT_EQ(term::ChooseColorMode(c.facts, c.environment), ColorMode::Ansi16);
        }
    }
}

// GNU screen is seen by STY or by its TERM (over ssh). tmux's TERM is often
// screen too, and TMUX is set also in screen started in tmux: only the
// terminal's answer tells them apart.
TEST(TerminalChoice, AWindowOfGnuScreenIsTold) {
    const struct {
        const char *term, *sty, *tmux;
        bool screen;
    } cases[] = {
        {"screen", "1234.pts-1.host", nullptr, true},
        {"screen.xterm-256color", nullptr, nullptr, true},  // over ssh
        {"xterm-256color", "1234.pts-1.host", nullptr, true},
        {"screen", nullptr, "/tmp/tmux-0/default,1,0", true},
        {"xterm-256color", "1234.pts-1.host", "/tmp/tmux-0/default,1,0", true},  // screen started in tmux
        {"xterm-256color", nullptr, nullptr, false},
        {"tmux-256color", nullptr, nullptr, false},
    };
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"TERM", "STY", "TMUX"}) {
        const char* value = std::getenv(name);
        saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const auto& c : cases) {
        put("TERM", c.term);
        put("STY", c.sty);
        put("TMUX", c.tmux);
        const TerminalEnvironment e = term::ReadTerminalEnvironment(fd);
        EXPECT_EQ(e.maybeGnuScreen, c.screen)
            << c.term << " STY=" << (c.sty ? c.sty : "") << " TMUX=" << (c.tmux ? c.tmux : "");
        // There the mouse waits for the answer, and the question is asked.
        EXPECT_EQ(term::MouseReportsWaitForAnswer(e), c.screen);
        EXPECT_EQ(term::AskDeviceAttributes(TerminfoEntry{true, true, 256, false, true}, e), c.screen);
    }
    close(fd);
    for (const auto& [name, value] : saved) put(name.c_str(), value ? value->c_str() : nullptr);
}

// The answer tells screen (type 83, 'S') and its version: 4.9.0 holds a lone
// Esc back while mouse reports are on; 5.0 lets it go after a timeout.
TEST(TerminalChoice, GnuScreenBeforeFiveHoldsBackALoneEsc) {
    const struct {
        int type, version;
        bool holds;
    } cases[] = {
        {83, 40900, true}, {83, 40801, true}, {83, 50000, false}, {83, 50001, false}, {84, 0, false},  // tmux
        {41, 379, false},                                                                              // xterm
        {1, 0, false},                                                                                 // VTE
        {0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(term::HoldsBackLoneEsc(c.type, c.version), c.holds) << c.type << ";" << c.version;
}

// tmux answers for itself, also where it runs in a window of GNU screen:
// with the session STY names still running, the mouse reports tmux passes
// on would make that screen hold Esc back from tmux. An STY left from a
// session that has ended tells nothing.
TEST(TerminalChoice, TmuxInARunningScreenSessionGetsNoMouse) {
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::string running = std::to_string(getpid()) + ".pts-1.host", gone = std::to_string(ended) + ".pts-1.host";
    const struct {
        const char* sty;
        int type, version;
        bool mouse;
    } cases[] = {
        {running.c_str(), 84, 0, false},      // tmux in screen
        {gone.c_str(), 84, 0, true},          // tmux started in a screen since ended
        {nullptr, 84, 0, true},               // tmux named screen
        {running.c_str(), 83, 40900, false},  // screen 4.9 itself
        {running.c_str(), 83, 50000, true},
        {running.c_str(), 41, 379, true},  // xterm with an STY it inherited
        {"x.pts-1.host", 84, 0, true},
    };
    const char* saved = std::getenv("STY");
    const std::string savedValue = saved ? saved : "";
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const auto& c : cases) {
        if (c.sty)
            setenv("STY", c.sty, 1);
        else
            unsetenv("STY");
        const TerminalEnvironment e = term::ReadTerminalEnvironment(fd);
        EXPECT_EQ(term::MouseReportsAfterAnswer(e, c.type, c.version), c.mouse)
            << (c.sty ? c.sty : "no STY") << " " << c.type << ";" << c.version;
    }
    close(fd);
    if (saved)
        setenv("STY", savedValue.c_str(), 1);
    else
        unsetenv("STY");
}

TEST(TerminalChoice, MouseAndDrawing) {
    TerminfoEntry entry{true, false, 8, false, true};
    EXPECT_FALSE(term::ChooseMouse(entry, "xterm-lookalike"));  // the entry says no
    entry.mouse = true;
    EXPECT_TRUE(term::ChooseMouse(entry, "foo"));
    const TerminfoEntry none{};
    EXPECT_TRUE(term::ChooseMouse(none, "xterm-kitty"));  // no entry: the family
    EXPECT_TRUE(term::ChooseMouse(none, "tmux-direct"));
    EXPECT_FALSE(term::ChooseMouse(none, "foo"));
    EXPECT_FALSE(term::ChooseMouse(none, ""));

    EXPECT_TRUE(term::CanShowScreen(entry, "xterm"));
    EXPECT_TRUE(term::CanShowScreen(none, "foo"));  // unknown: drawn with ANSI, as most are
    EXPECT_FALSE(term::CanShowScreen(none, "dumb"));
    EXPECT_FALSE(term::CanShowScreen(none, ""));
    const TerminfoEntry hardcopy{true, false, 0, false, false};
    EXPECT_FALSE(term::CanShowScreen(hardcopy, "k-hardcopy"));
}

TEST(TerminalChoice, TheLinuxConsolePaletteIsSetToVgaAndGivenBack) {
    EXPECT_EQ(term::LinuxPaletteSet(),
              "\x1b]P0000000\x1b]P1AA0000\x1b]P200AA00\x1b]P3AA5500\x1b]P40000AA\x1b]P5AA00AA\x1b]P600AAAA"
              "\x1b]P7AAAAAA\x1b]P8555555\x1b]P9FF5555\x1b]PA55FF55\x1b]PBFFFF55\x1b]PC5555FF\x1b]PDFF55FF"
              "\x1b]PE55FFFF\x1b]PFFFFFFF\x1b\\");
    // Exactly the colours read back, never the console's default (ESC ] R).
    uint8_t saved[48];
    for (int i = 0; i < 48; ++i) saved[i] = uint8_t(i * 5);
    EXPECT_EQ(term::LinuxPaletteRestore(saved),
              "\x1b]P000050A\x1b]P10F1419\x1b]P21E2328\x1b]P32D3237\x1b]P43C4146\x1b]P54B5055\x1b]P65A5F64"
              "\x1b]P7696E73\x1b]P8787D82\x1b]P9878C91\x1b]PA969BA0\x1b]PBA5AAAF\x1b]PCB4B9BE\x1b]PDC3C8CD"
              "\x1b]PED2D7DC\x1b]PFE1E6EB\x1b\\");
    // Not read: nothing to give back.
    EXPECT_EQ(term::LinuxPaletteRestore(nullptr), "");
}

}  // namespace

#include "platform/terminfo.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Last: <term.h> defines macros with common names (columns, lines), and
// its struct term would clash with this namespace.
#define term tinfo_term
#include <term.h>
#undef term

namespace term {
namespace {

// The VGA palette in the console's colour order (ANSI: red is 1, blue 4).
constexpr uint32_t kConsoleVga[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

bool Flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

int Number(const char* name) { return tigetnum(const_cast<char*>(name)); }

bool HasString(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// The string without its padding ("$<3>"): the delays were for hardware
// terminals, and nothing here writes them through tputs.
std::string Unpadded(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return "";
    std::string text = value;
    for (size_t at; (at = text.find("$<")) != std::string::npos;) {
        size_t end = text.find('>', at);
        if (end == std::string::npos) break;
        text.erase(at, end + 1 - at);
    }
    return text;
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

void AppendPaletteEntry(std::string& out, int index, uint32_t rgb) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "\x1b]P%X%06X", index, unsigned(rgb & 0xFFFFFF));
    out += entry;
}

}  // namespace

TerminfoEntry ReadTerminfoEntry(const char* term, int fd) {
    TerminfoEntry facts;
    if (!term || !*term) return facts;
    TERMINAL* previous = cur_term;
    // setupterm may hand back an entry it had already read, and it keeps
    // one it refuses (a hard-copy terminal): only one made here is freed.
    auto giveBack = [previous] {
        TERMINAL* mine = set_curterm(previous);
        if (mine && mine != previous) del_curterm(mine);
    };
    int error = 0;
    // With an error return libtinfo neither prints nor exits: an unknown
    // name, a missing database or a damaged entry just fail.
    if (setupterm(term, fd, &error) != 0) {
        giveBack();
        facts.found = error == 1;  // found, but a hard-copy terminal: nothing to draw on
        return facts;
    }
    facts.found = true;
    facts.mouse = HasString("kmous");
    const int colours = Number("colors");
    facts.colours = colours > 0 ? colours : 0;
    facts.directColour = Flag("RGB") || Flag("Tc") || facts.colours >= 1 << 24;
    facts.cursorAddressing = HasString("cup");
    facts.carriageReturn = Unpadded("cr");
    facts.clearToLineEnd = Unpadded("el");
    giveBack();
    return facts;
}

TerminalEnvironment ReadTerminalEnvironment(int fd) {
    TerminalEnvironment e;
    e.term = Env("TERM");
    e.colorTerm = Env("COLORTERM");
    const std::string program = Env("TERM_PROGRAM");
    bool alacritty = false;
    for (const char* name : {"ALACRITTY_SOCKET", "ALACRITTY_LOG", "ALACRITTY_WINDOW_ID"}) alacritty |= Set(name);
    e.emulator256 = Set("VTE_VERSION") || Set("KONSOLE_VERSION") || Set("XTERM_VERSION") || Set("KITTY_WINDOW_ID") ||
                    alacritty || Set("TMUX") || program == "iTerm.app" || program == "Apple_Terminal" ||
                    program == "WezTerm" || program == "vscode" || program == "tmux";
    char keyboard = 0;
    e.linuxConsole = e.term == "linux" || ioctl(fd, KDGKBTYPE, &keyboard) == 0;
    e.maybeGnuScreen = Set("STY") || StartsWith(e.term, "screen");
    // STY is "pid.tty.host": the session's server process.
    const long screenPid = std::strtol(Env("STY").c_str(), nullptr, 10);
    e.screenSessionRunning =
        screenPid > 0 && screenPid <= INT_MAX && access(("/proc/" + std::to_string(screenPid)).c_str(), F_OK) == 0;
    return e;
}

ColorMode ChooseColorMode(const TerminfoEntry& facts, const TerminalEnvironment& e, bool answered) {
    // The console maps 256 and 24-bit colours to its 16 anyway; those 16
    // are set to VGA.
    if (e.linuxConsole) return ColorMode::Ansi16;
    if (e.colorTerm == "truecolor" || e.colorTerm == "24bit" || facts.directColour) return ColorMode::TrueColor;
    if (facts.colours >= 256 || e.emulator256) return ColorMode::Cube256;
    // xterm-mono and the like have no colours at all: no answer changes that.
    const bool xtermFamily = StartsWith(e.term, "xterm") && facts.found && facts.colours > 0;
    if (answered && xtermFamily) return ColorMode::Cube256;
    return ColorMode::Ansi16;
}

bool AskDeviceAttributes(const TerminfoEntry& facts, const TerminalEnvironment& e) {
    return ChooseColorMode(facts, e, true) != ChooseColorMode(facts, e, false) || MouseReportsWaitForAnswer(e);
}

bool MouseReportsWaitForAnswer(const TerminalEnvironment& e) { return e.maybeGnuScreen; }

bool HoldsBackLoneEsc(int deviceType, int deviceVersion) {
    // 5.0 lets a held Esc go after its maptimeout.
    return deviceType == 'S' && deviceVersion < 50000;
}

bool MouseReportsAfterAnswer(const TerminalEnvironment& e, int deviceType, int deviceVersion) {
    return !HoldsBackLoneEsc(deviceType, deviceVersion) && !(deviceType == 'T' && e.screenSessionRunning);
}

bool ChooseMouse(const TerminfoEntry& facts, const std::string& term) {
    if (facts.found) return facts.mouse;
    for (const char* prefix : {"xterm", "screen", "tmux", "rxvt", "alacritty", "kitty", "foot", "wezterm", "vte",
                               "gnome", "konsole", "st-", "putty", "mintty", "iterm", "contour"})
        if (StartsWith(term, prefix)) return true;
    return false;
}

bool CanShowScreen(const TerminfoEntry& facts, const std::string& term) {
    if (term.empty() || term == "dumb") return false;
    return !facts.found || facts.cursorAddressing;
}

std::string LinuxPaletteSet() {
    std::string out;
    for (int i = 0; i < 16; ++i) AppendPaletteEntry(out, i, kConsoleVga[i]);
    return out + kStringEnd;
}

std::string LinuxPaletteRestore(const uint8_t* saved) {
    if (!saved) return "";
    std::string out;
    for (int i = 0; i < 16; ++i)
        AppendPaletteEntry(out, i, uint32_t(saved[3 * i]) << 16 | uint32_t(saved[3 * i + 1]) << 8 | saved[3 * i + 2]);
    return out + kStringEnd;
}

}  // namespace term

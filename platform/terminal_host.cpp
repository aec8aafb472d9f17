#include "platform/terminal_host.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/term_facts.h"
#include "platform/term_input.h"
#include "platform/term_output.h"
#include "platform/terminfo.h"

namespace term {
namespace {

// Alternate screen, no auto-wrap (the last cell of a row never scrolls),
// cursor hidden until the first frame places it, bracketed paste (a pasted
// line break must not act as Enter), and Alt as an Esc before the key:
// xterm otherwise sets the character's eighth bit, and Alt+V types "ö"
// instead of reaching the field labelled "Vorname". The user's own Alt
// setting is saved first and given back.
constexpr auto kEnterScreen =
    Join("\x1b[?1049h\x1b[?7l", kHideCursor, "\x1b[?2004h\x1b[?1036;1039s\x1b[?1036;1039h", kResetPen, kClearScreen);
// Mouse reports: button-motion first, any-motion where the terminal has it, SGR coordinates.
constexpr char kMouseOn[] = "\x1b[?1002h\x1b[?1003h\x1b[?1006h";
// Everything undone in reverse order; harmless where something was never
// switched on. The screen is cleared first: a terminal without an alternate
// screen (GNU screen by default, the linux console) would otherwise keep the
// program's last screen, the shell writing over it from the cursor on.
constexpr auto kLeaveScreen = Join(kSyncEnd, "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1036;1039r\x1b[?2004l", kResetPen,
                                   "\x1b[H", kClearScreen, "\x1b[0 q", kShowCursor, "\x1b[?7h\x1b[?1049l");

// How long an exit waits for an answer still on its way, which would
// otherwise be typed into the shell. A terminal answers within
// milliseconds; only one that never does costs this.
constexpr int kAnswerPatienceMs = 200;

constexpr int kReadChunk = 4096;

struct Terminal {
    termios saved{};
    bool mouse = false;
    bool mouseReports = false;  // asked for; where the terminal may be GNU screen, once it has answered
    // What is known of the terminal: colours, size, its answers.
    TerminalFacts facts{.columns = pc::kColumns, .rows = pc::kRows};
    // What the colours were chosen from; an answer to the query may choose again.
    TerminfoEntry entry;
    TerminalEnvironment environment;
    bool awaitingAnswer = false;  // asked, and no answer yet
    // The Linux console's palette, set to VGA while the program runs and
    // given back as it was read (built before any signal).
    std::string paletteSet, paletteRestore;
    TermScreen shown;
    InputDecoder decoder;
    int64_t lastByteNs = 0;
    int wake[2] = {-1, -1};
    bool noticeShown = false;
    bool screenHidden = false;  // the too-small notice stands in for the screen
    void (*customPresent)() = nullptr;
    bool repaintNeeded = true;
};

Terminal terminal;
volatile sig_atomic_t running = 0;  // between start and exit
volatile sig_atomic_t rawActive = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;

// ---- async-signal-safe pieces ----

void WriteAll(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n > 0) {
            data += n;
            size -= size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return;  // the terminal is gone; nothing more to show
        }
    }
}

void Wake() {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(terminal.wake[1], &byte, 1);
}

void EnterRaw() {
    if (rawActive) return;
    termios raw = terminal.saved;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);  // Ctrl+C is a key, as on the PC
    raw.c_cflag = (raw.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
    WriteAll(kEnterScreen.data(), kEnterScreen.size() - 1);
    WriteAll(terminal.paletteSet.data(), terminal.paletteSet.size());
    if (terminal.mouseReports) WriteAll(kMouseOn, sizeof kMouseOn - 1);
    rawActive = 1;
}

void Restore() {
    if (!rawActive) return;
    rawActive = 0;
    WriteAll(kLeaveScreen.data(), kLeaveScreen.size() - 1);
    WriteAll(terminal.paletteRestore.data(), terminal.paletteRestore.size());
    tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.saved);
}

void OnFatalSignal(int sig) {
    pc::PrinterEndNow();
    Restore();
    // The handler was reset on entry: the signal, raised again, takes its
    // default course (end, or core dump) once this handler returns.
    raise(sig);
}

void OnSuspend(int) {
    int saved = errno;
    Restore();
    signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);  // stops here until the shell continues the program
    struct sigaction again {};
    again.sa_handler = OnSuspend;
    sigemptyset(&again.sa_mask);
    sigaction(SIGTSTP, &again, nullptr);
    EnterRaw();
    resumed = 1;
    Wake();
    errno = saved;
}

void OnContinue(int) {
    if (!running) return;
    int saved = errno;
    // Stopped by SIGSTOP from outside: the shell may have reset the terminal.
    rawActive = 0;
    EnterRaw();
    resumed = 1;
    Wake();
    errno = saved;
}

void OnResize(int) {
    int saved = errno;
    resized = 1;
    Wake();
    errno = saved;
}

void InstallSignals() {
    static std::vector<char> altStack(1 << 16);
    stack_t stack{};
    stack.ss_sp = altStack.data();
    stack.ss_size = altStack.size();
    sigaltstack(&stack, nullptr);

    struct sigaction fatal {};
    fatal.sa_handler = OnFatalSignal;
    fatal.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&fatal.sa_mask);
    // The program's own faults: the terminal comes back whatever was set.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigaction(sig, &fatal, nullptr);
    // Every other signal that ends a program by default, unless it is
    // ignored or handled already: an ignored one (nohup, a size limit that
    // must fail a write instead of ending the program) stays ignored.
    auto whereDefault = [&](int sig) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
            sigaction(sig, &fatal, nullptr);
    };
    for (int sig :
         {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL})
        whereDefault(sig);
#ifdef SIGSTKFLT
    whereDefault(SIGSTKFLT);
#endif
#ifdef SIGPWR
    whereDefault(SIGPWR);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) whereDefault(sig);

    struct sigaction other {};
    sigemptyset(&other.sa_mask);
    other.sa_flags = SA_RESTART;
    other.sa_handler = OnSuspend;
    sigaction(SIGTSTP, &other, nullptr);
    other.sa_handler = OnContinue;
    sigaction(SIGCONT, &other, nullptr);
    other.sa_handler = OnResize;
    sigaction(SIGWINCH, &other, nullptr);
    // A write to a vanished reader (the printer's pipe) fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    // SIGXFSZ is ignored by the file services themselves (dos_files.cpp).
}

// ---- host functions ----

int64_t ClockNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void ReadSize() {
    winsize ws{};
    TerminalFacts& facts = terminal.facts;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        facts.columns = ws.ws_col;
        facts.rows = ws.ws_row;
        facts.pixelWidth = ws.ws_xpixel;
        facts.pixelHeight = ws.ws_ypixel;
    } else {
        facts.pixelWidth = facts.pixelHeight = 0;
    }
}

bool TooSmall() { return terminal.facts.columns < pc::kColumns || terminal.facts.rows < pc::kRows; }

// While the notice stands in for the screen, a click lands on nothing the
// user can see: it must not press a button hidden under the notice; and a
// key typed then must not act on a screen the user cannot see.
void NoteShownArea() {
    terminal.screenHidden = !terminal.customPresent && TooSmall();
    terminal.decoder.shownRows = terminal.screenHidden ? 0 : pc::kRows;
    terminal.decoder.shownColumns = terminal.screenHidden ? 0 : pc::kColumns;
}

void ShowNotice() {
    std::string bytes;
    RenderSmallTerminalNotice(terminal.facts.columns, terminal.facts.rows, bytes);
    WriteAll(bytes.data(), bytes.size());
    terminal.noticeShown = true;
}

void Present() {
    if (resized || resumed) {
        resized = 0;
        resumed = 0;
        ReadSize();
        NoteShownArea();
        terminal.shown = TermScreen{};  // whatever the terminal shows now is unknown
        terminal.noticeShown = false;
        terminal.repaintNeeded = true;
    }
    if (terminal.customPresent) {
        terminal.customPresent();
        return;
    }
    if (TooSmall()) {
        if (!terminal.noticeShown) ShowNotice();
        return;
    }
    std::string bytes;
    RenderFrame(pc::CurrentFrame(), terminal.shown, terminal.facts.colors, bytes);
    WriteAll(bytes.data(), bytes.size());
}

[[noreturn]] void TerminalGone() {
    Restore();
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
    _exit(129);
}

bool InputWaiting() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 0) > 0 && (in.revents & POLLIN);
}

// Back from a stop (resumed set, not yet shown): a button let go while the
// program was stopped was never reported. True when one was held.
bool ForgetHeldButtons() {
    if (!resumed || terminal.decoder.heldButtons == 0) return false;
    terminal.decoder.heldButtons = 0;
    pc::ReleaseMouseButtons();
    return true;
}

// The terminal answered the query: where that tells of more colours, the
// whole screen is drawn again in them; mouse reports that waited for it are
// asked for unless a GNU screen would hold Esc back (itself, or around tmux).
// A second answer changes nothing.
void NoteAnswer(const InputEvent& answer) {
    if (!terminal.awaitingAnswer) return;
    terminal.awaitingAnswer = false;
    terminal.facts.secondary = answer.attributes;
    if (terminal.mouse && !terminal.mouseReports &&
        MouseReportsAfterAnswer(terminal.environment, answer.attributes.Parameter(0), answer.attributes.Parameter(1))) {
        terminal.mouseReports = true;
        WriteAll(kMouseOn, sizeof kMouseOn - 1);
    }
    if (terminal.customPresent) return;
    const ColorMode chosen = ChooseColorMode(terminal.entry, terminal.environment, true);
    if (chosen == terminal.facts.colors) return;
    terminal.facts.colors = chosen;
    terminal.shown = TermScreen{};
    terminal.noticeShown = false;
    Present();
}

[[noreturn]] void Exit(int code);

// Hands decoded input to the core; true when something arrived.
bool Deliver(const std::vector<InputEvent>& events) {
    bool delivered = false;
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::Key:
                if (terminal.screenHidden) {
                    // The notice's way out, a normal end: whatever the hidden
                    // screen was at, no file is half-written while input is awaited.
                    if (e.key == key::Esc && !e.alt) Exit(0);
                    break;
                }
                pc::PushKey(e.key, e.alt);
                delivered = true;
                break;
            case InputEvent::Kind::Mouse:
                pc::PushMouse(e.row, e.col, e.buttons);
                delivered = true;
                break;
            case InputEvent::Kind::Suspend:
                raise(SIGTSTP);
                delivered |= ForgetHeldButtons();
                Present();
                break;
            case InputEvent::Kind::DeviceAttributes: NoteAnswer(e); break;
        }
    }
    return delivered;
}

void Wait(int64_t deadlineNs, pc::WaitReason reason) {
    // Nothing in the program depends on time passing: sleep until input.
    constexpr int64_t kNever = INT64_MAX;
    if (reason == pc::WaitReason::Input) deadlineNs = kNever;
    std::vector<InputEvent> events;
    for (;;) {
        int64_t now = ClockNs();
        int pendingMs = terminal.decoder.PendingTimeoutMs();
        const int64_t expiry = pendingMs >= 0 ? terminal.lastByteNs + int64_t(pendingMs) * 1'000'000 : INT64_MAX;
        // The pending bytes count as they stand once their own timeout has
        // passed, not the caller's, and only when no byte is waiting that
        // may continue them (the program was busy, or stopped).
        bool waiting = false;
        if (now >= expiry && !(waiting = InputWaiting())) {
            events.clear();
            terminal.decoder.Expire(events);
            if (Deliver(events)) return;
            continue;
        }
        if (now >= deadlineNs && !waiting) return;
        const int64_t until = std::min(deadlineNs, expiry);
        int timeoutMs = now >= until      ? 0
                        : until == kNever ? -1
                                          : int(std::min<int64_t>((until - now + 999'999) / 1'000'000, INT_MAX));
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal.wake[0], POLLIN, 0}};
        int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) TerminalGone();
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(terminal.wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (resized || resumed) {
            const bool released = ForgetHeldButtons();
            Present();
            if (released) return;
        }
        if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[kReadChunk];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) TerminalGone();
        if (n < 0) continue;
        terminal.lastByteNs = ClockNs();
        events.clear();
        terminal.decoder.Feed(std::string_view(buffer, size_t(n)), events);
        if (Deliver(events)) return;
    }
}

void Tone(int, int) { WriteAll("\a", 1); }

// After a failure the last screen's text stays readable on the normal
// screen: the alternate screen that showed it is gone.
void PrintScreenText() {
    pc::Frame frame = pc::CurrentFrame();
    std::string text;
    for (int row = 0; row < pc::kRows; ++row) {
        std::string line;
        for (int col = 0; col < pc::kColumns; ++col)
            cp437::AppendUtf8(line, pc::CellChar(frame.cells[row * pc::kColumns + col]));
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\r\n";
    }
    text.erase(text.find_last_not_of("\r\n") + 1);
    text.erase(0, text.find_first_not_of("\r\n"));
    text += "\r\n";
    WriteAll(text.data(), text.size());
}

// Reads away what the terminal still sends until its answer has come;
// keys typed meanwhile are dropped with it, as the program ends anyway.
void AwaitAnswer() {
    const int64_t deadline = ClockNs() + int64_t(kAnswerPatienceMs) * 1'000'000;
    std::vector<InputEvent> events;
    while (terminal.awaitingAnswer) {
        const int64_t now = ClockNs();
        if (now >= deadline) return;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&in, 1, int((deadline - now + 999'999) / 1'000'000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        char buffer[kReadChunk];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        events.clear();
        terminal.decoder.Feed(std::string_view(buffer, size_t(n)), events);
        for (const InputEvent& e : events)
            if (e.kind == InputEvent::Kind::DeviceAttributes) terminal.awaitingAnswer = false;
    }
}

[[noreturn]] void Exit(int code) {
    running = 0;
    AwaitAnswer();
    pc::PrinterCancelJob();  // a print-out still on its way was not finished
    Restore();
    if (code != 0) PrintScreenText();
    std::fflush(nullptr);
    std::exit(code);
}

// What the terminal is and has, once at start-up; false where it cannot
// show the screen.
bool LearnTerminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    const TerminalEnvironment& environment = terminal.environment = ReadTerminalEnvironment(STDOUT_FILENO);
    const TerminfoEntry& entry = terminal.entry = ReadTerminfoEntry(environment.term.c_str(), STDOUT_FILENO);
    if (!CanShowScreen(entry, environment.term)) return false;
    terminal.mouse = ChooseMouse(entry, environment.term);
    terminal.mouseReports = terminal.mouse && !MouseReportsWaitForAnswer(environment);
    terminal.facts.colors = ChooseColorMode(entry, environment);
    // Only a palette read back can be given back exactly; elsewhere the
    // theme's own 16 colours stay.
    unsigned char saved[48];
    if (environment.linuxConsole && ioctl(STDOUT_FILENO, GIO_CMAP, saved) == 0) {
        terminal.paletteSet = LinuxPaletteSet();
        terminal.paletteRestore = LinuxPaletteRestore(saved);
    }
    return true;
}

// ---- the start-up question about graphics ----

constexpr int kFirstReplyMs = 200;   // a terminal that says nothing by then gets cells
constexpr int kKittyReplyMs = 1000;  // it answered once: it answers again

// Sends query and reads until the primary attributes arrived or the time is up.
Replies AskAtStart(const char* query, int timeoutMs, std::string& typed) {
    WriteAll(query, std::strlen(query));
    std::string bytes;
    Replies replies;
    int64_t deadline = ClockNs() + int64_t(timeoutMs) * 1'000'000;
    for (;;) {
        int64_t left = deadline - ClockNs();
        if (left <= 0) break;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&p, 1, int((left + 999'999) / 1'000'000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[512];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
        replies = ParseReplies(bytes);
        if (replies.complete) break;
    }
    if (!replies.complete) replies = ParseReplies(bytes);
    typed += replies.typed;
    return replies;
}

// Keys typed while the terminal was asked go to the keyboard as usual.
void DeliverTyped(const std::string& typed) {
    if (typed.empty()) return;
    InputDecoder decoder;
    std::vector<InputEvent> events;
    decoder.Feed(typed, events);
    decoder.Expire(events);
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::Kind::Key) pc::PushKey(e.key, e.alt);
        if (e.kind == InputEvent::Kind::Mouse) pc::PushMouse(e.row, e.col, e.buttons);
    }
}

}  // namespace

void WriteToTerminal(const char* bytes, size_t size) { WriteAll(bytes, size); }

const TerminalFacts& Facts() { return terminal.facts; }

void AskGraphics() {
    std::string typed;
    Replies replies = AskAtStart(kAskPrimaryAttributes, kFirstReplyMs, typed);
    if (replies.complete && !replies.sixel) {
        const std::string query = std::string(kAskKittyGraphics.data()) + kAskPrimaryAttributes;
        replies.kitty = AskAtStart(query.c_str(), kKittyReplyMs, typed).kitty;
    }
    DeliverTyped(typed);
    terminal.facts.primary = replies.primary;
    terminal.facts.sixel = replies.sixel;
    terminal.facts.kitty = replies.kitty;
}

bool RepaintNeeded() { return std::exchange(terminal.repaintNeeded, false); }

void StartTerminalHost(const char* programName, void (*present)()) {
    terminal.customPresent = present;
    if (!LearnTerminal() || tcgetattr(STDIN_FILENO, &terminal.saved) != 0) {
        std::fprintf(stderr,
                     "%s: needs a terminal (standard input and output must be a terminal that can place the cursor, "
                     "TERM not dumb)\n",
                     programName);
        std::exit(2);
    }
    if (pipe2(terminal.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror(programName);
        std::exit(2);
    }
    InstallSignals();
    std::atexit(Restore);
    ReadSize();
    NoteShownArea();
    running = 1;
    EnterRaw();
    // Asked once, never waited for: the first frames are drawn in the
    // colours known now, the answer, when it comes, through Wait's input.
    // Splash draws on its own and asks what it needs with AskGraphics.
    if (!present && AskDeviceAttributes(terminal.entry, terminal.environment)) {
        WriteAll(kAskSecondaryAttributes, sizeof kAskSecondaryAttributes - 1);
        terminal.awaitingAnswer = true;
    }

    pc::InstallHost({.present = Present,
                     .wait = Wait,
                     .clockNs = ClockNs,
                     .tone = Tone,
                     .mousePresent = terminal.mouse,
                     .today = machine::Today,
                     .freeDiskSpace = machine::FreeDiskSpace,
                     .freeMemory = machine::FreeMemory,
                     .exit = Exit});
}

}  // namespace term

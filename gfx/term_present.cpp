// The terminal presenter: has the host ask the terminal what it shows,
// then writes the kit's frames at the pace the terminal takes them.

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/term_view.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/terminal_host.h"

namespace termview {

namespace {

constexpr int64_t kFrameNs = 1'000'000'000 / 60;
constexpr int64_t kMinWaitNs = 1'000'000;  // even a late step looks at the keyboard

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// ---- the presenter ----

struct Presenter {
    Mode mode = kColors16;
    Geometry geometry;
    Shown shown;
    std::string frame;    // being rendered
    std::string pending;  // the last frame's bytes that the terminal has not taken yet
    size_t written = 0;   // of pending
    int fd = -1;          // the terminal once more, without blocking; -1: blocking writes
    int64_t nextStepNs = 0;
    bool inStep = false;
};

Presenter presenter;

Geometry ReadGeometry() {
    const term::TerminalFacts& facts = term::Facts();
    return {facts.columns, facts.rows, facts.pixelWidth, facts.pixelHeight};
}

// Hands the terminal what it takes now of the pending bytes; true when
// nothing is left. With wait, blocks until everything is taken.
bool Drain(bool wait) {
    Presenter& p = presenter;
    if (p.fd < 0) {
        if (p.written < p.pending.size())
            term::WriteToTerminal(p.pending.data() + p.written, p.pending.size() - p.written);
        p.written = p.pending.size();
    }
    while (p.written < p.pending.size()) {
        ssize_t n = write(p.fd, p.pending.data() + p.written, p.pending.size() - p.written);
        if (n > 0) {
            p.written += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            p.written = p.pending.size();  // the terminal is gone; the host finds out on its next read
            break;
        }
        if (!wait) return false;
        pollfd out{p.fd, POLLOUT, 0};
        poll(&out, 1, 100);
    }
    p.pending.clear();
    p.written = 0;
    return true;
}

// Called by the terminal host whenever the core shows the screen.
void Present() {
    Presenter& p = presenter;
    bool passing = p.inStep && gfx::FrameInPassing();
    if (!Drain(!passing)) return;                                    // the terminal is behind: this frame is skipped
    if (passing && MonotonicNs() > p.nextStepNs + kFrameNs) return;  // so are we
    if (term::RepaintNeeded()) {
        p.shown.valid = false;
        p.geometry = ReadGeometry();
    }
    p.frame.clear();
    RenderPicture(gfx::Screen(), gfx::CurrentPalette(), p.geometry, p.mode, p.shown, p.frame, passing);
    if (p.frame.empty()) return;
    p.pending.swap(p.frame);
    p.written = 0;
    Drain(!passing);
}

// The kit's hook: wait for this step's turn. The wait goes through the
// core, which shows the picture first and hands keys over meanwhile;
// before it, the last frame is fed to the terminal as it takes it.
void Step() {
    Presenter& p = presenter;
    int64_t now = MonotonicNs();
    if (now - p.nextStepNs > 4 * kFrameNs) p.nextStepNs = now;  // after a stall, no rush to catch up
    p.nextStepNs += kFrameNs;
    while (p.fd >= 0 && !Drain(false) && now + kMinWaitNs < p.nextStepNs) {
        pollfd out{p.fd, POLLOUT, 0};
        poll(&out, 1, int((p.nextStepNs - now) / 1'000'000));
        now = MonotonicNs();
    }
    p.inStep = true;
    pc::Pause(double(std::max(p.nextStepNs - now, kMinWaitNs)) / 1e9);
    p.inStep = false;
    pc::NoteProgress();  // polls between frames are not idle
}

}  // namespace

void Start(const char* programName) {
    term::StartTerminalHost(programName, Present);
    term::AskGraphics();
    presenter.mode = ChooseMode(term::Facts());
    presenter.geometry = ReadGeometry();
    // A second description of the terminal, so that its writes need not
    // block while the one the shell shares stays as it was.
    if (const char* name = ttyname(STDOUT_FILENO))
        presenter.fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    presenter.nextStepNs = MonotonicNs();
    gfx::SetPresent(Step);
}

}  // namespace termview

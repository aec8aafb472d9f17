// splash's title sequence, twice:
//
// - on the recording host, where presenting costs nothing: CPU time per
//   presented frame and scroll steps per CPU second, next to a bare copy of
//   the 640 x 480 picture per frame (the least any host does) and the 60 Hz
//   frame time a window waits for anyway; and how long the ending (wipe,
//   countdown, slide) takes on the host's 60 Hz clock;
// - the real program in a pseudo-terminal of 120 x 45 cells of 9 x 20
//   pixels that this benchmark reads as fast as it can, in each way the
//   terminal can show it: 16, 256 and 24-bit colour cells, sixel and kitty
//   images (the benchmark answers the start-up query as such a terminal
//   would). Frames a second during the bounce and the wipe, bytes a frame,
//   the ending's length in real time and splash's CPU time: per frame while
//   the panels bounce, and for the whole run as wait4 gives it, which counts
//   every thread the process ever had, not only those still alive.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "gfx/gfx.h"
#include "gfx/record_host.h"
#include "intro/intro.h"
#include "platform/keys.h"

namespace {

constexpr int kBounceFrames = 20'000;  // the key that ends the bounce arrives here

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool RecordingHost() {
    record::Start(kBounceFrames * 2);
    record::KeyAtFrame(kBounceFrames, key::Enter);
    gfx::Pixels title{};
    double wipeStart = -1;
    record::OnFrame([&](int frame) {
        if (frame == kBounceFrames) title = gfx::Screen();
        if (frame > kBounceFrames && wipeStart < 0 &&
            std::memcmp(title.data(), gfx::Screen().data(), 350 * gfx::kWidth))
            wipeStart = record::Seconds();
    });
    double start = CpuSeconds();
    record::RunResult result = record::Run([] { intro::RunIntro(1); });
    double spent = CpuSeconds() - start;
    int frames = record::Frames();
    record::OnFrame({});
    if (result.outcome != record::RecordingEnd::Exited || frames < kBounceFrames) {
        std::printf("splash: the title sequence did not run to its end (%d frames)\n", frames);
        return false;
    }

    // The reference, side by side: one copy of the whole picture per frame.
    static gfx::Pixels copy;
    volatile uint8_t sink = 0;
    start = CpuSeconds();
    for (int i = 0; i < frames; ++i) {
        std::memcpy(copy.data(), gfx::Screen().data(), copy.size());
        sink = sink + copy[size_t(i) % copy.size()];
    }
    double copying = CpuSeconds() - start;

    std::printf("splash on the recording host, %d frames:\n", frames);
    std::printf("  title sequence: CPU per frame        %9.2f us   %10.0f frames / s\n", spent / frames * 1e6,
                frames / spent);
    std::printf("  copy of the picture (ref.)           %9.2f us   %10.0f frames / s\n", copying / frames * 1e6,
                frames / copying);
    std::printf("  60 Hz display (ref.)                 %9.2f us   %10d frames / s\n", 1e6 / 60, 60);
    std::printf("  the ending, wipe to exit, at 60 Hz   %9.2f s    (11 s of pauses and the drawing)\n\n",
                record::Seconds() - wipeStart);
    return true;
}

// ---- the real program in a pseudo-terminal ----

struct Terminal {
    const char* name;
    const char* term;
    const char* colorterm;   // nullptr: unset
    const char* attributes;  // the answer to ESC [ c
    bool kitty;              // answers the kitty graphics query
};

struct Frame {
    double at;
    size_t bytes;
    int topRow;  // the highest row it writes to, 1-based
};

struct Run {
    std::vector<Frame> frames;
    double keyAt = 0, endAt = 0, cpu = 0;
    double bounceFrom = -1, bounceCpu = -1;  // CPU from bounceFrom to the key
    bool ended = false;
};

// The process's user + system time so far from /proc/PID/stat, whose
// process-wide counters keep the time of threads that have ended (the
// per-thread counters lose it). Clock ticks: over seconds, fine enough.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // After the command's ")": state is field 3, utime 14, stime 15.
    const char* p = stat.c_str() + close + 1;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

constexpr int kColumns = 120, kRows = 45, kPixelWidth = 9 * kColumns, kPixelHeight = 20 * kRows;
constexpr double kKeyAfter = 3.0, kLimit = 25.0;

Run RunInTerminal(const Terminal& t) {
    Run run;
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = kRows;
    size.ws_xpixel = kPixelWidth;
    size.ws_ypixel = kPixelHeight;
    int master = -1;
    std::string program = bench::BuiltProgram("splash");
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return run;
    if (pid == 0) {
        setenv("TERM", t.term, 1);
        if (t.colorterm)
            setenv("COLORTERM", t.colorterm, 1);
        else
            unsetenv("COLORTERM");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Only TERM and COLORTERM tell the colours, not the emulator the
        // benchmark runs in.
        for (const char* name : {"TMUX", "TERM_PROGRAM", "VTE_VERSION", "KONSOLE_VERSION", "XTERM_VERSION",
                                 "KITTY_WINDOW_ID", "ALACRITTY_SOCKET", "ALACRITTY_LOG", "ALACRITTY_WINDOW_ID"})
            unsetenv(name);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const double start = bench::NowSeconds();
    std::string pending;  // the part of the output after the last complete frame
    bool keySent = false;
    double cpuBefore = -1;
    std::regex move("\x1b\\[(\\d+);\\d+H");
    for (;;) {
        double now = bench::NowSeconds() - start;
        if (now > kLimit) break;
        if (run.bounceFrom < 0 && now >= kKeyAfter - 2) {
            cpuBefore = ProcessCpuSeconds(pid);
            run.bounceFrom = now;
        }
        if (!keySent && now >= kKeyAfter) {
            double cpuAfter = ProcessCpuSeconds(pid);
            if (cpuBefore >= 0 && cpuAfter >= 0) run.bounceCpu = cpuAfter - cpuBefore;
            [[maybe_unused]] ssize_t n = write(master, "x", 1);
            keySent = true;
            run.keyAt = now;
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[1 << 16];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            run.ended = true;
            run.endAt = now;
            break;
        }
        pending.append(buffer, size_t(n));
        if (pending.find("\x1b[c") != std::string::npos) {
            std::string answer =
                (t.kitty && pending.find("\x1b_Gi=31") != std::string::npos ? "\x1b_Gi=31;OK\x1b\\" : "");
            answer += t.attributes;
            [[maybe_unused]] ssize_t w = write(master, answer.data(), answer.size());
            pending.erase(0, pending.find("\x1b[c") + 3);
        }
        for (size_t end; (end = pending.find("\x1b[?2026l")) != std::string::npos;) {
            std::string frame = pending.substr(0, end);
            int top = 1000;
            for (auto it = std::sregex_iterator(frame.begin(), frame.end(), move); it != std::sregex_iterator(); ++it)
                top = std::min(top, std::stoi((*it)[1]));
            run.frames.push_back({now, frame.size(), top});
            pending.erase(0, end + 8);
        }
    }
    if (!run.ended && pid > 0) kill(pid, SIGTERM);
    rusage usage{};
    if (wait4(pid, nullptr, 0, &usage) == pid) run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    close(master);
    return run;
}

void Report(const Terminal& t, const Run& run) {
    // The wipe: the first frames after the key that write near the top.
    size_t wipe = 0;
    while (wipe < run.frames.size() && !(run.frames[wipe].at > run.keyAt && run.frames[wipe].topRow < 20)) ++wipe;
    if (!run.ended || wipe == run.frames.size()) {
        std::printf("  %-15s did not run to its end\n", t.name);
        return;
    }
    size_t wipeEnd = wipe;
    while (wipeEnd + 1 < run.frames.size() && run.frames[wipeEnd + 1].at - run.frames[wipeEnd].at < 0.3) ++wipeEnd;
    double wipeStart = run.frames[wipe].at, wipeTime = run.frames[wipeEnd].at - wipeStart;
    // The bounce: the frames of the last two seconds before the key.
    size_t bounceFrames = 0, bounceBytes = 0;
    for (const Frame& f : run.frames)
        if (f.at > run.bounceFrom && f.at <= run.keyAt) ++bounceFrames, bounceBytes += f.bytes;
    double bounceSeconds = run.keyAt - run.bounceFrom;
    size_t wipeBytes = 0;
    for (size_t i = wipe; i <= wipeEnd; ++i) wipeBytes += run.frames[i].bytes;
    std::printf(
        "  %-15s bounce %5.1f frames/s %7zu bytes/frame %5.2f ms CPU/frame (ref. 16.67 ms/frame at 60 Hz, "
        "%4.1f %%)   wipe %5.1f frames/s %7zu bytes/frame   ending %5.2f s   CPU %5.2f s, %4zu frames, "
        "%5.2f ms/frame\n",
        t.name, bounceFrames / bounceSeconds, bounceFrames ? bounceBytes / bounceFrames : 0,
        bounceFrames && run.bounceCpu >= 0 ? run.bounceCpu / double(bounceFrames) * 1e3 : -1.0,
        bounceFrames && run.bounceCpu >= 0 ? run.bounceCpu / double(bounceFrames) * 1e3 / (1e3 / 60) * 100 : -1.0,
        wipeTime > 0 ? double(wipeEnd - wipe) / wipeTime : 0.0, wipeBytes / (wipeEnd - wipe + 1), run.endAt - wipeStart,
        run.cpu, run.frames.size(), run.frames.empty() ? 0.0 : run.cpu / double(run.frames.size()) * 1e3);
}

}  // namespace

int main() {
    if (!RecordingHost()) return 1;
    const Terminal terminals[] = {
        {"16 colours", "xterm", nullptr, "\x1b[?64;1;2;6;22c", false},
        {"256 colours", "xterm-256color", nullptr, "\x1b[?64;1;2;6;22c", false},
        {"24-bit colour", "xterm-256color", "truecolor", "\x1b[?64;1;2;6;22c", false},
        {"sixel", "xterm-256color", nullptr, "\x1b[?63;1;2;4;6;9;15;22c", false},
        {"kitty graphics", "xterm-kitty", "truecolor", "\x1b[?62;c", true},
    };
    std::printf("splash in a pseudo-terminal of %d x %d cells (%d x %d pixels) read at once:\n", kColumns, kRows,
                kPixelWidth, kPixelHeight);
    for (const Terminal& t : terminals) Report(t, RunInTerminal(t));
    std::printf("\n");
    return 0;
}

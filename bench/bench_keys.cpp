// The list view through a pseudo-terminal: bytes written for one Down key
// against a full repaint of the same screen, and the time from a key
// written to its changed cells read back, next to `less` in the same kind
// of terminal.

#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr std::string_view kDown = "\x1b[B", kUp = "\x1b[A";
constexpr int kLatencyKeys = 1000;
constexpr size_t kTargetBytes = 150;
constexpr double kTargetMedianMs = 1.0;
constexpr int kPageLines = 22;  // text lines of the list window

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// One key and the frame it causes: bytes up to the frame's end and a
// moment of quiet after it, so a second frame would be counted too.
size_t BytesForKey(const bench::PtyProgram& program, std::string_view key) {
    bench::Send(program, key);
    std::string out = bench::ReadUntil(program, bench::kFrameEnd, 2000);
    return out.size() + bench::ReadUntilQuiet(program, 50).size();
}

// The same size again: the program no longer trusts what the terminal
// shows and draws every cell.
size_t FullRepaintBytes(const bench::PtyProgram& program) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(program.fd, TIOCSWINSZ, &size);
    if (program.pid > 0) kill(program.pid, SIGWINCH);
    std::string out = bench::ReadUntil(program, bench::kFrameEnd, 2000);
    return out.size() + bench::ReadUntilQuiet(program, 50).size();
}

// Key written -> the bytes that end the change read back, alternating
// Down and Up so that every key changes the screen.
std::vector<double> Latencies(const bench::PtyProgram& program, std::string_view until, bool quietAfter) {
    std::vector<double> ms;
    for (int i = 0; i < kLatencyKeys; ++i) {
        double start = bench::NowSeconds();
        bench::Send(program, i % 2 ? kUp : kDown);
        bool found = false;
        bench::ReadUntil(program, until, 2000, &found);
        ms.push_back((bench::NowSeconds() - start) * 1000);
        if (!found) break;
        if (quietAfter) bench::ReadUntilQuiet(program, 2);
    }
    return ms;
}

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("liste.dat", 200)) return 1;
    const std::string firstPostCode = bench::FirstPostCode("liste.dat");
    bench::PtyProgram addrman = bench::StartInPty({bench::BuiltProgram("addrman")}, dir.path);
    bool found = false;
    bench::ReadUntil(addrman, "Hauptmen", 5000, &found);
    bench::ReadUntilQuiet(addrman, 300);
    bench::Send(addrman, kDown);  // "Ansehen"
    bench::ReadUntilQuiet(addrman, 200);
    bench::Send(addrman, "\r");
    std::string listView = bench::ReadUntilQuiet(addrman, 300);
    if (!found || listView.find(firstPostCode) == std::string::npos) {
        std::printf("keys: addrman did not show the list view\n");
        bench::Stop(addrman);
        return 1;
    }

    // Down within the page: only the cursor and the line indicator change.
    std::vector<double> within;
    for (int i = 0; i < kPageLines - 3; ++i) within.push_back(double(BytesForKey(addrman, kDown)));
    // Down on the last line of the page: every text line moves up.
    double scrolling = 0;
    for (int i = 0; i < 3; ++i) scrolling = double(BytesForKey(addrman, kDown));
    size_t full = FullRepaintBytes(addrman);
    double down = Percentile(within, 0.5);
    std::printf("Bytes to the terminal in the list view (80 x 25, full page):\n");
    std::printf("  one Down key (median of %zu, max %.0f)  %6.0f bytes\n", within.size(),
                *std::max_element(within.begin(), within.end()), down);
    std::printf("  one Down key that scrolls the page      %6.0f bytes\n", scrolling);
    std::printf("  full repaint of the same screen (ref.)  %6zu bytes\n", full);
    std::printf("  ratio Down / full repaint               %6.3f\n", down / double(full));
    std::printf("  target: at most %zu bytes  -> %s\n\n", kTargetBytes, down <= kTargetBytes ? "met" : "MISSED");

    // Back to the top of the file, then the latency run.
    bench::Send(addrman, "\x1b[5;5~");  // Ctrl+PgUp
    bench::ReadUntilQuiet(addrman, 100);
    std::vector<double> ms = Latencies(addrman, bench::kFrameEnd, false);
    bench::Stop(addrman);

    bench::PtyProgram less = bench::StartInPty({"less", "-f", "-S", "liste.dat"}, dir.path);
    bench::ReadUntil(less, firstPostCode, 5000, &found);
    bench::ReadUntilQuiet(less, 300);
    // less answers a key with one write: its first byte back ends the change.
    bench::Send(less, "\x1b[B");
    bench::ReadUntilQuiet(less, 100);
    std::vector<double> lessMs = Latencies(less, "", true);
    bench::Stop(less);

    std::printf("Key to screen through the pseudo-terminal, %d keys:\n", kLatencyKeys);
    std::printf("  addrman list view  median %7.3f ms   99th percentile %7.3f ms   (%zu keys answered)\n",
                Percentile(ms, 0.5), Percentile(ms, 0.99), ms.size());
    std::printf("  less (reference)   median %7.3f ms   99th percentile %7.3f ms\n", Percentile(lessMs, 0.5),
                Percentile(lessMs, 0.99));
    double median = Percentile(ms, 0.5);
    std::printf("  target: median under %.0f ms  -> %s\n\n", kTargetMedianMs,
                median < kTargetMedianMs && ms.size() == size_t(kLatencyKeys) ? "met" : "MISSED");
    return 0;
}

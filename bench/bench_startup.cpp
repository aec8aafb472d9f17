// Start-up to the first complete screen and peak memory of addrman with a
// list of 100,000 addresses, main menu and list view, next to `less`
// opening the same file in the same kind of terminal.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr long kRecords = 100'000;
constexpr int kRuns = 5;

// A time stays at -1 when its screen was not seen; main takes a negative time as failure.
struct Figures {
    double firstScreenMs = -1, listViewMs = -1;
    long peakRssKb = -1;
};

// Takes a copy, so sorting leaves the caller's runs in their order. With five runs it picks index
// 2, the third smallest; an even count would give the upper of the two middle values.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Reads frames until one has ended after `text` appeared.
bool ReadScreenWith(const bench::PtyProgram& program, std::string_view text, int timeoutMs) {
    // Kept across reads, because the text can be split over two of them and ReadUntil also hands
    // over whatever arrived after the frame end.
    std::string seen;
    const double deadline = bench::NowSeconds() + timeoutMs / 1000.0;
    while (bench::NowSeconds() < deadline) {
        bool ended = false;
        seen += bench::ReadUntil(program, bench::kFrameEnd, int((deadline - bench::NowSeconds()) * 1000), &ended);
        if (!ended) return false;
        size_t at = seen.find(text);
        // The end marker has to stand after the text. One before it closes an earlier frame, while
        // the screen with the text is still incomplete, so the loop reads on.
        if (at != std::string::npos && seen.find(bench::kFrameEnd, at) != std::string::npos) return true;
    }
    return false;
}

Figures RunAddrman(const bench::ScratchDir& dir, const std::string& firstPostCode) {
    Figures f;
    double start = bench::NowSeconds();
    bench::PtyProgram p = bench::StartInPty({bench::BuiltProgram("addrman")}, dir.path);
    if (!ReadScreenWith(p, "Hauptmen", 10'000)) return f;
    f.firstScreenMs = (bench::NowSeconds() - start) * 1000;
    // 100 ms of silence before and after the cursor-down key let the clock below start on a still
    // screen and time Enter alone.
    bench::ReadUntilQuiet(p, 100);
    bench::Send(p, "\x1b[B");
    bench::ReadUntilQuiet(p, 100);
    start = bench::NowSeconds();
    bench::Send(p, "\r");
    if (ReadScreenWith(p, firstPostCode, 10'000)) f.listViewMs = (bench::NowSeconds() - start) * 1000;
    bench::ReadUntilQuiet(p, 100);
    // Read while the process lives, as its /proc entry goes with Stop.
    f.peakRssKb = bench::PeakRssKb(p.pid);
    bench::Stop(p);
    return f;
}

// The clock stops once the first post code arrives, without waiting for a frame end as
// ReadScreenWith does. With -S long lines are cut instead of folded; -f opens the file without
// asking, should its bytes look binary.
Figures RunLess(const bench::ScratchDir& dir, const std::string& firstPostCode) {
    Figures f;
    double start = bench::NowSeconds();
    bench::PtyProgram p = bench::StartInPty({"less", "-f", "-S", "liste.dat"}, dir.path);
    bool found = false;
    bench::ReadUntil(p, firstPostCode, 10'000, &found);
    if (found) f.firstScreenMs = (bench::NowSeconds() - start) * 1000;
    bench::ReadUntilQuiet(p, 100);
    f.peakRssKb = bench::PeakRssKb(p.pid);
    bench::Stop(p);
    return f;
}

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("liste.dat", kRecords)) return 1;
    const std::string firstPostCode = bench::FirstPostCode("liste.dat");
    std::vector<double> menu, list, less;
    long addrmanRss = 0, lessRss = 0;
    for (int i = 0; i < kRuns; ++i) {
        Figures a = RunAddrman(dir, firstPostCode), l = RunLess(dir, firstPostCode);
        if (a.firstScreenMs < 0 || a.listViewMs < 0 || l.firstScreenMs < 0) {
            std::printf("startup: a program did not show its screen\n");
            return 1;
        }
        menu.push_back(a.firstScreenMs);
        list.push_back(a.listViewMs);
        less.push_back(l.firstScreenMs);
        // Memory keeps the largest peak of the runs, unlike the times, of which the median is
        // printed.
        addrmanRss = std::max(addrmanRss, a.peakRssKb);
        lessRss = std::max(lessRss, l.peakRssKb);
    }
    const double lessMs = Median(less);
    std::printf("Start-up with %ld addresses in liste.dat (median of %d runs), next to less (target: at most 2 x):\n",
                kRecords, kRuns);
    std::printf("  less (reference): start to first screen    %8.2f ms\n", lessMs);
    std::printf("  addrman: start to the complete main menu   %8.2f ms  %5.2f x less\n", Median(menu),
                Median(menu) / lessMs);
    std::printf("  addrman: Enter on \"Ansehen\" to list view   %8.2f ms  %5.2f x less\n", Median(list),
                Median(list) / lessMs);
    std::printf("Peak memory (VmHWM):\n");
    std::printf("  less (reference) on the same file          %8ld KiB\n", lessRss);
    std::printf("  addrman in the list view                   %8ld KiB  %5.2f x less\n\n", addrmanRss,
                double(addrmanRss) / double(lessRss));
    return 0;
}

// korventa check over a million addresses: its peak memory (VmHWM, from
// the kernel's account of the child) and time, on a clean list, on one
// with problems, for the repair, and the same under an address-space limit
// of 300,000 kB (ulimit -v 300000). Every row shows its figure next to its
// bound and their ratio: the check within 0.5 s and 32 MB, the repair
// within three times the list; cat of the list for scale.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr long kRecords = 1'000'000;
constexpr rlim_t kLimitBytes = 300'000 * rlim_t(1024);
constexpr int kRuns = 3;
constexpr double kCheckSeconds = 0.5, kCheckMb = 32;

// korventa with its output dropped, under the limit when `limited`: the
// median time and the largest peak of kRuns runs, each after `before`.
bench::Measured Measure(const std::vector<std::string>& args, bool limited, void (*before)() = nullptr) {
    std::vector<double> times;
    bench::Measured worst;
    for (int i = 0; i < kRuns; ++i) {
        if (before) before();
        const bench::Measured run = bench::RunMeasured(args, "/dev/null", limited ? kLimitBytes : 0);
        times.push_back(run.seconds);
        worst.status = run.status;
        worst.peakKb = std::max(worst.peakKb, run.peakKb);
    }
    std::sort(times.begin(), times.end());
    worst.seconds = times[times.size() / 2];
    return worst;
}

double MegaBytes(long kb) { return double(kb) / 1024; }

// Time and peak, each next to its bound (a time of 0: none).
void Row(const char* what, const bench::Measured& run, double boundSeconds, double boundMb, const char* boundName) {
    const double mb = MegaBytes(run.peakKb);
    std::printf("  %-36s exit %d  %5.2f s", what, run.status, run.seconds);
    if (boundSeconds > 0)
        std::printf("  bound %4.2f s  %4.2f x", boundSeconds, run.seconds / boundSeconds);
    else
        std::printf("%22s", "");
    std::printf("   peak %6.1f MB  %-10s %6.1f MB  %4.2f x\n", mb, boundName, boundMb, mb / boundMb);
}

void FreshRepairCopy() {
    std::filesystem::copy_file("broken.dat", "repair.dat", std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("clean.dat", kRecords)) return 1;
    // The same list with a TAB in a value of every thousandth address.
    {
        std::ifstream in("clean.dat", std::ios::binary);
        std::ofstream out("broken.dat", std::ios::binary);
        std::string line;
        long n = 0;
        while (std::getline(in, line)) {
            if (n++ % 7000 == 0 && line.size() > 2) {
                const std::string end = line.substr(line.size() - 2);  // the closing quote and CR
                line.resize(line.size() - 2);
                line += '\t' + end;
            }
            out << line << '\n';
        }
    }
    const double listMb = double(std::filesystem::file_size("clean.dat")) / (1024 * 1024);
    const std::string korventa = bench::BuiltProgram("korventa");
    std::printf("korventa check over %ld addresses (%.0f MB, median time of %d runs, largest peak):\n", kRecords,
                listMb, kRuns);
    const bench::Measured cat = Measure({"cat", "clean.dat"}, false);
    std::printf("  %-36s exit %d  %5.2f s%22s   peak %6.1f MB\n", "cat of the list (for scale)", cat.status,
                cat.seconds, "", MegaBytes(cat.peakKb));
    for (bool limited : {false, true}) {
        if (limited) std::printf(" under ulimit -v 300000:\n");
        Row("check, a clean list", Measure({korventa, "--file", "clean.dat", "check"}, limited), kCheckSeconds,
            kCheckMb, "bound");
        Row("check, a problem in every 1000th", Measure({korventa, "--file", "broken.dat", "check"}, limited),
            kCheckSeconds, kCheckMb, "bound");
        Row("check --repair of it",
            Measure({korventa, "--file", "repair.dat", "check", "--repair"}, limited, FreshRepairCopy), 0, 3 * listMb,
            "3 x list");
    }
    std::printf("\n");
    return 0;
}

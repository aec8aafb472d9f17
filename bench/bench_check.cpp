// korventa check over a million addresses: its peak memory (VmHWM, from
// the kernel's account of the child) and time, on a clean list, on one
// with problems, for the repair, and the same under an address-space limit
// of 300,000 kB (ulimit -v 300000).

#include <sys/resource.h>
#include <unistd.h>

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

// korventa with its output dropped, under the limit when `limited`.
bench::Measured Measure(const std::vector<std::string>& args, bool limited) {
    return bench::RunMeasured(args, "/dev/null", limited ? kLimitBytes : 0);
}

void Row(const char* what, const bench::Measured& run, double listMb) {
    std::printf("  %-40s exit %3d  %7.2f s  peak %7.1f MB  (%.1f x the list)\n", what, run.status, run.seconds,
                double(run.peakKb) / 1024, double(run.peakKb) / 1024 / listMb);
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
    std::printf("korventa check over %ld addresses (%.0f MB):\n", kRecords, listMb);
    for (bool limited : {false, true}) {
        if (limited) std::printf(" under ulimit -v 300000:\n");
        Row("check, a clean list", Measure({korventa, "--file", "clean.dat", "check"}, limited), listMb);
        Row("check, a problem in every 1000th", Measure({korventa, "--file", "broken.dat", "check"}, limited), listMb);
        std::filesystem::copy_file("broken.dat", "repair.dat", std::filesystem::copy_options::overwrite_existing);
        Row("check --repair of it", Measure({korventa, "--file", "repair.dat", "check", "--repair"}, limited), listMb);
    }
    std::printf("\n");
    return 0;
}

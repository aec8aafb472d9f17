// korventa's memory over a million addresses: each command's peak
// (ru_maxrss of the child) next to the list's size, and where a command
// has a bound (check 32 MB, labels and envelopes three times the list)
// next to that; and labels and
// envelopes of one address whose surname is a value without blanks of
// 50 KB, 200 KB and 1 MiB, timed.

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

void WriteLongValueList(const std::string& path, size_t length) {
    std::ofstream(path, std::ios::binary)
        << "\"" << std::string(length, 'X')
        << "\"\r\n\"HANS\"\r\n\"12345\"\r\n\"BERLIN\"\r\n\"WEG 1\"\r\n\"030 1\"\r\n\r\n";
}

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("master.dat", kRecords)) return 1;
    const std::string korventa = bench::BuiltProgram("korventa");
    const double listMb = double(std::filesystem::file_size("master.dat")) / 1e6;
    std::printf("korventa's peak memory over %ld addresses (liste.dat %.0f MB), each command on a fresh copy:\n",
                kRecords, listMb);
    struct Command {
        const char* what;
        std::vector<std::string> args;
        double boundMb = 0;  // 0: none
    } commands[] = {
        {"check", {"check"}, 32},
        {"sort", {"sort"}},
        {"duplicates", {"duplicates"}},
        {"export", {"export"}},
        {"export --sort", {"export", "--sort"}},
        {"find", {"find", "XYLANDER"}},
        {"labels", {"labels"}, 3 * listMb},
        {"envelopes", {"envelopes"}, 3 * listMb},
        {"import --dry-run (the list's vCard export)", {"import", "--dry-run", "export.vcf"}},
    };
    bench::RunMeasured({korventa, "--file", "master.dat", "export"}, "export.vcf");
    for (const Command& c : commands) {
        std::filesystem::copy_file("master.dat", "liste.dat", std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> args{korventa};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const bench::Measured run = bench::RunMeasured(args, "out.bin");
        const double peakMb = double(run.peakKb) * 1024 / 1e6;
        std::printf("  %-44s %7.1f MB  list %3.0f MB  %5.2f x", c.what, peakMb, listMb, peakMb / listMb);
        if (c.boundMb > 0)
            std::printf("   bound %5.1f MB  %4.2f x", c.boundMb, peakMb / c.boundMb);
        else
            std::printf("   %21s", "");
        std::printf("  %6.2f s  exit %d\n", run.seconds, run.status);
    }

    std::printf("\nlabels and envelopes of one address whose surname has no blank:\n");
    for (size_t length : {size_t(50'000), size_t(200'000), size_t(1) << 20}) {
        WriteLongValueList("long.dat", length);
        for (const char* command : {"labels", "envelopes"}) {
            const bench::Measured run = bench::RunMeasured({korventa, "--file", "long.dat", command}, "out.pdf");
            std::printf("  %-10s %8zu bytes  %6.2f s  %5.0f MB  exit %d\n", command, length, run.seconds,
                        double(run.peakKb) * 1024 / 1e6, run.status);
        }
    }
    std::printf("\n");
    return 0;
}

// korventa over a million addresses: export in every format, import of
// what was exported into an empty list, and find — the real binary, each
// run timed from start to end, next to grep -c and cat on the same file
// (all with the files in the page cache); for import also its peak memory.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr long kRecords = 1'000'000;
constexpr const char* kSought = "XYLANDER";  // only the last record has it
constexpr int kRuns = 3;

long peakKilobytes = 0;  // the largest resident size of a program run so far (see Time)

// Runs argv with stdout to `out`; returns the exit status and the wall
// time in `seconds`.
int Time(const std::vector<std::string>& args, const std::string& out, double& seconds) {
    const bench::Measured run = bench::RunMeasured(args, out);
    seconds = run.seconds;
    peakKilobytes = std::max(peakKilobytes, run.peakKb);
    return run.status;
}

// The median time of kRuns runs; -1 when a run ended with an unexpected status.
double Median(const std::vector<std::string>& args, const std::string& out, int expectedStatus,
              const std::function<void()>& before = nullptr) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        if (before) before();
        double seconds = 0;
        int status = Time(args, out, seconds);
        if (status != expectedStatus) {
            std::printf("  %s ... exited with %d\n", args[1].c_str(), status);
            return -1;
        }
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double MegaBytes(const std::string& path) { return double(std::filesystem::file_size(path)) / 1e6; }

void Row(const char* what, double seconds, const std::string& file) {
    std::printf("  %-44s %8.2f s  %7.0f MB  %8.0f addresses/s\n", what, seconds, MegaBytes(file),
                double(kRecords) / seconds);
}

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("liste.dat", kRecords, kSought)) return 1;
    const std::string korventa = bench::BuiltProgram("korventa");
    double seconds = 0;
    Time({"cat", "liste.dat"}, "/dev/null", seconds);  // into the page cache

    std::printf("korventa over %ld addresses (liste.dat %.0f MB, median of %d runs, wall time of the whole program):\n",
                kRecords, MegaBytes("liste.dat"), kRuns);
    std::printf("  %-44s %8.2f s\n", "cat liste.dat > file (reference)", Median({"cat", "liste.dat"}, "cat.out", 0));

    struct Format {
        const char* name;
        const char* file;
    } formats[] = {
        {"vcard", "export.vcf"}, {"csv", "export.csv"}, {"csv-de", "export-de.csv"}, {"json", "export.json"}};
    for (const Format& f : formats) {
        double t = Median({korventa, "export", "--format", f.name}, f.file, 0);
        Row((std::string("export --format ") + f.name).c_str(), t, f.file);
    }
    for (const Format& f : formats) {
        if (std::string(f.name) == "csv-de") continue;
        peakKilobytes = 0;
        double dry = Median({korventa, "--file", "import.dat", "import", "--dry-run", f.file}, "/dev/null", 0,
                            [] { std::remove("import.dat"); });
        const long dryPeak = peakKilobytes;
        peakKilobytes = 0;
        double t = Median({korventa, "--file", "import.dat", "import", f.file}, "/dev/null", 0,
                          [] { std::remove("import.dat"); });
        Row((std::string("import ") + f.file + " into an empty list").c_str(), t, f.file);
        std::printf("  %-44s peak %.0f MB; with --dry-run %.2f s, peak %.0f MB\n", "", double(peakKilobytes) / 1024,
                    dry, double(dryPeak) / 1024);
        bool same = std::filesystem::file_size("import.dat") == std::filesystem::file_size("liste.dat");
        if (!same) std::printf("  (import of %s did not give the list back whole)\n", f.file);
    }

    // The CSV export as Excel saves "Unicode text": UTF-16, twice the bytes.
    if (Time({"iconv", "-f", "UTF-8", "-t", "UTF-16", "export.csv"}, "export-16.csv", seconds) == 0) {
        peakKilobytes = 0;
        double t = Median({korventa, "--file", "import.dat", "import", "export-16.csv"}, "/dev/null", 0,
                          [] { std::remove("import.dat"); });
        Row("import export-16.csv (UTF-16), empty list", t, "export-16.csv");
        std::printf("  %-44s peak %.0f MB\n", "", double(peakKilobytes) / 1024);
    }

    double grep = Median({"grep", "-c", kSought, "liste.dat"}, "/dev/null", 0);
    double find = Median({korventa, "find", kSought}, "/dev/null", 0);
    double phone = Median({korventa, "find", "+49 30 1234 5678"}, "/dev/null", 1);
    double fuzzy = Median({korventa, "find", "Xylandér"}, "/dev/null", 0);
    std::printf("  %-44s %8.2f s\n", "grep -c XYLANDER liste.dat (reference)", grep);
    std::printf("  %-44s %8.2f s  (%.1f x grep)\n", "find XYLANDER (the last address)", find, find / grep);
    std::printf("  %-44s %8.2f s  (%.1f x grep)\n", "find Xylandér (folded: accents, case)", fuzzy, fuzzy / grep);
    std::printf("  %-44s %8.2f s  (%.1f x grep)\n", "find \"+49 30 1234 5678\" (digits, none)", phone, phone / grep);

    // Files that are no address file, each of 20 MB on one line, into an
    // empty list: a header row of a million columns, and zero bytes (read
    // as UTF-16).
    {
        std::string columns;
        for (long i = 0; i < 1'000'000; ++i) columns += "Spalte " + std::to_string(i) + ",";
        std::ofstream("columns.csv", std::ios::binary) << columns << "Name\r\n";
        std::ofstream("zeros.csv", std::ios::binary) << std::string(20'000'000, '\0');
    }
    double wide = Median({korventa, "--file", "new.dat", "import", "columns.csv", "--dry-run"}, "/dev/null", 1);
    double zeros = Median({korventa, "--file", "new.dat", "import", "zeros.csv", "--dry-run"}, "/dev/null", 1);
    std::printf("  %-44s %8.2f s\n", "import of a header row of 10^6 columns", wide);
    std::printf("  %-44s %8.2f s\n", "import of 20 MB of zero bytes", zeros);
    std::printf("\n");
    return 0;
}

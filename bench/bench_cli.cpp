// korventa over a million addresses: export in every format, import of
// what was exported into an empty list, sort, export --sort, find and
// duplicates — the real binary, each run timed from start to end, its peak
// memory (the child's ru_maxrss from wait4), next to cat, grep -c and,
// where it is installed, rg -c on the same file (all with the files in the
// page cache). Every row shows its figure, the reference and their ratio.

#include <unistd.h>

#include <algorithm>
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

struct Figure {
    double seconds = -1;  // the median of kRuns runs; -1 when a run ended with an unexpected status
    long peakKb = 0;      // the largest of the runs
};

Figure Median(const std::vector<std::string>& args, const std::string& out, int expectedStatus,
              const std::function<void()>& before = nullptr) {
    std::vector<double> times;
    Figure f;
    for (int i = 0; i < kRuns; ++i) {
        if (before) before();
        const bench::Measured run = bench::RunMeasured(args, out);
        if (run.status != expectedStatus) {
            std::printf("  %s %s ... exited with %d\n", args[0].c_str(), args.size() > 1 ? args[1].c_str() : "",
                        run.status);
            return f;
        }
        times.push_back(run.seconds);
        f.peakKb = std::max(f.peakKb, run.peakKb);
    }
    std::sort(times.begin(), times.end());
    f.seconds = times[times.size() / 2];
    return f;
}

double MegaBytes(const std::string& path) { return double(std::filesystem::file_size(path)) / 1e6; }
double MegaBytes(long kb) { return double(kb) * 1024 / 1e6; }

// A row: time and the reference's time, peak memory and the reference's
// peak (here the list's size when it is the list that is held).
void Row(const char* what, const Figure& f, const char* refName, const Figure& ref, double refMb = -1,
         const char* refMbName = "list") {
    if (f.seconds < 0 || ref.seconds < 0) {
        std::printf("  %-40s (not measured)\n", what);
        return;
    }
    const double mb = MegaBytes(f.peakKb), reference = refMb >= 0 ? refMb : MegaBytes(ref.peakKb);
    std::printf("  %-40s %6.2f s  %-6s %5.2f s  %5.1f x   peak %6.1f MB  %-6s %6.1f MB  %5.1f x\n", what, f.seconds,
                refName, ref.seconds, f.seconds / ref.seconds, mb, refMb >= 0 ? refMbName : refName, reference,
                mb / reference);
}

bool Installed(const char* program) { return bench::RunMeasured({program, "--version"}, "/dev/null").status == 0; }

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("master.dat", kRecords, kSought)) return 1;
    std::filesystem::copy_file("master.dat", "liste.dat");
    const std::string korventa = bench::BuiltProgram("korventa");
    const double listMb = MegaBytes("liste.dat");
    bench::RunMeasured({"cat", "liste.dat"}, "/dev/null");  // into the page cache

    std::printf("korventa over %ld addresses (liste.dat %.0f MB, median of %d runs, wall time of the whole program):\n",
                kRecords, listMb, kRuns);
    const Figure cat = Median({"cat", "liste.dat"}, "cat.out", 0);
    std::printf("  %-40s %6.2f s  peak %6.1f MB\n", "cat liste.dat > file (reference)", cat.seconds,
                MegaBytes(cat.peakKb));

    struct Format {
        const char* name;
        const char* file;
    } formats[] = {
        {"vcard", "export.vcf"}, {"csv", "export.csv"}, {"csv-de", "export-de.csv"}, {"json", "export.json"}};
    for (const Format& f : formats) {
        const Figure t = Median({korventa, "export", "--format", f.name}, f.file, 0);
        Row((std::string("export --format ") + f.name).c_str(), t, "cat", cat, listMb);
    }
    const Figure sortedExport = Median({korventa, "export", "--sort"}, "sorted.vcf", 0);
    Row("export --sort", sortedExport, "cat", cat, listMb);
    auto fresh = [] {
        std::filesystem::copy_file("master.dat", "liste.dat", std::filesystem::copy_options::overwrite_existing);
    };
    const Figure sort = Median({korventa, "sort"}, "/dev/null", 0, fresh);
    Row("sort (each run on the unsorted list)", sort, "cat", cat, listMb);
    fresh();

    // abook's conversion of the same file into its own address book is
    // the reference of an import: it too reads every contact and writes
    // them all (abook reads CSV by the columns' places, not their names).
    const bool haveAbook = bench::RunMeasured({"abook", "--help"}, "/dev/null").status == 0;
    if (!haveAbook) std::printf("  %-40s (abook is not installed: Debian package abook)\n", "abook --convert");
    for (const Format& f : formats) {
        if (std::string(f.name) == "csv-de") continue;
        auto empty = [] { std::remove("import.dat"); };
        const Figure dry =
            Median({korventa, "--file", "import.dat", "import", "--dry-run", f.file}, "/dev/null", 0, empty);
        const Figure t = Median({korventa, "--file", "import.dat", "import", f.file}, "/dev/null", 0, empty);
        const std::string what = std::string("import ") + f.file + " into an empty list";
        Row(what.c_str(), t, "cat", cat, listMb);
        if (haveAbook && std::string(f.name) != "json") {
            // abook does not write over a file that is there.
            const Figure abook = Median({"abook", "--convert", "--informat", f.name, "--infile", f.file, "--outformat",
                                         "abook", "--outfile", "abook.out"},
                                        "/dev/null", 0, [] { std::remove("abook.out"); });
            std::printf("  %-40s %6.2f s  peak %6.1f MB\n",
                        (std::string("abook --convert ") + f.file + " (reference)").c_str(), abook.seconds,
                        MegaBytes(abook.peakKb));
            Row("  the same", t, "abook", abook);
            Row("  the same, peak next to the file's size", t, "abook", abook, MegaBytes(f.file), "file");
        }
        Row((std::string("import --dry-run ") + f.file).c_str(), dry, "cat", cat, listMb);
        // Re-entered addresses whose telephone numbers differ only in how they are written are one address to import.
        if (std::filesystem::file_size("import.dat") != std::filesystem::file_size("liste.dat"))
            std::printf("  (the list imported from %s: %.1f of the list's %.1f MB)\n", f.file, MegaBytes("import.dat"),
                        listMb);
    }

    // The CSV export as Excel saves "Unicode text": UTF-16, twice the bytes.
    if (bench::RunMeasured({"iconv", "-f", "UTF-8", "-t", "UTF-16", "export.csv"}, "export-16.csv").status == 0) {
        const Figure t = Median({korventa, "--file", "import.dat", "import", "export-16.csv"}, "/dev/null", 0,
                                [] { std::remove("import.dat"); });
        Row("import export-16.csv (UTF-16)", t, "cat", cat, listMb);
    }

    const Figure grep = Median({"grep", "-c", kSought, "liste.dat"}, "/dev/null", 0);
    std::printf("  %-40s %6.2f s  peak %6.1f MB\n", "grep -c XYLANDER liste.dat (reference)", grep.seconds,
                MegaBytes(grep.peakKb));
    const bool haveRg = Installed("rg");
    const Figure rg = haveRg ? Median({"rg", "-c", kSought, "liste.dat"}, "/dev/null", 0) : Figure{};
    if (haveRg)
        std::printf("  %-40s %6.2f s  peak %6.1f MB\n", "rg -c XYLANDER liste.dat (reference)", rg.seconds,
                    MegaBytes(rg.peakKb));
    else
        std::printf("  %-40s (rg is not installed: Debian package ripgrep)\n", "rg -c XYLANDER liste.dat");
    struct Find {
        const char* what;
        const char* query;
        int status;
    } finds[] = {{"find XYLANDER (the last address)", kSought, 0},
                 {"find Xylandér (folded: accents, case)", "Xylandér", 0},
                 {"find \"+49 30 1234 5678\" (digits, none)", "+49 30 1234 5678", 1}};
    for (const Find& f : finds) {
        const Figure t = Median({korventa, "find", f.query}, "/dev/null", f.status);
        Row(f.what, t, "grep", grep);
        if (haveRg) Row("  the same", t, "rg", rg);
    }

    // Groups of likely the same: the output is as long as the groups are.
    const Figure duplicates = Median({korventa, "duplicates"}, "duplicates.out", 1);
    Row("duplicates", duplicates, "cat", cat, listMb);
    if (duplicates.seconds >= 0) std::printf("  (its output: %.1f MB)\n", MegaBytes("duplicates.out"));

    // Files that are no address file, each of 20 MB on one line, into an
    // empty list: a header row of a million columns, and zero bytes (read
    // as UTF-16).
    {
        std::string columns;
        for (long i = 0; i < 1'000'000; ++i) columns += "Spalte " + std::to_string(i) + ",";
        std::ofstream("columns.csv", std::ios::binary) << columns << "Name\r\n";
        std::ofstream("zeros.csv", std::ios::binary) << std::string(20'000'000, '\0');
    }
    const Figure catColumns = Median({"cat", "columns.csv"}, "/dev/null", 0),
                 catZeros = Median({"cat", "zeros.csv"}, "/dev/null", 0);
    const Figure wide = Median({korventa, "--file", "new.dat", "import", "columns.csv", "--dry-run"}, "/dev/null", 1);
    const Figure zeros = Median({korventa, "--file", "new.dat", "import", "zeros.csv", "--dry-run"}, "/dev/null", 1);
    Row("import of a header row of 10^6 columns", wide, "cat", catColumns, MegaBytes("columns.csv"), "file");
    Row("import of 20 MB of zero bytes", zeros, "cat", catZeros, MegaBytes("zeros.csv"), "file");
    std::printf("\n");
    return 0;
}

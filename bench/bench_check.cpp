// korventa check over a million addresses: its peak memory (VmHWM, from
// the kernel's account of the child) and time, on a clean list, on one
// with problems, for the repair, and the same under an address-space limit
// of 300,000 kB (ulimit -v 300000).

#include <sys/resource.h>
#include <sys/wait.h>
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

struct Run {
    int status = -1;  // exit status; 128 + signal when one ended it
    long peakKb = -1;
    double seconds = 0;
};

// Runs korventa with output to /dev/null, under the limit when `limited`.
Run Measure(const std::vector<std::string>& args, bool limited) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run run;
    std::fflush(stdout);  // not written twice by the child
    double start = bench::NowSeconds();
    pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        std::freopen("/dev/null", "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        if (limited) {
            struct rlimit space {
                kLimitBytes, kLimitBytes
            };
            if (setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = bench::NowSeconds() - start;
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

void Row(const char* what, const Run& run, double listMb) {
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

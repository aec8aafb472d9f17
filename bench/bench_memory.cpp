// korventa's memory over a million addresses: each command's peak
// (ru_maxrss of the child) next to the list's size; and labels and
// envelopes of one address whose surname is a value without blanks of
// 50 KB, 200 KB and 1 MiB, timed.

#include <fcntl.h>
#include <spawn.h>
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

extern char** environ;

namespace {

constexpr long kRecords = 1'000'000;

struct Run {
    int status = -1;  // 128 + the signal when one ended it
    long peakKb = 0;
    double seconds = 0;
};

// argv with stdin from /dev/null, stdout to `out`, stderr to /dev/null.
Run Spawn(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    double start = bench::NowSeconds();
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = bench::NowSeconds() - start;
    run.peakKb = usage.ru_maxrss;
    run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return run;
}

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
    } commands[] = {
        {"check", {"check"}},
        {"sort", {"sort"}},
        {"duplicates", {"duplicates"}},
        {"export", {"export"}},
        {"export --sort", {"export", "--sort"}},
        {"find", {"find", "XYLANDER"}},
        {"labels", {"labels"}},
        {"envelopes", {"envelopes"}},
        {"import --dry-run (the list's vCard export)", {"import", "--dry-run", "export.vcf"}},
    };
    Spawn({korventa, "--file", "master.dat", "export"}, "export.vcf");
    for (const Command& c : commands) {
        std::filesystem::copy_file("master.dat", "liste.dat", std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> args{korventa};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Run run = Spawn(args, "out.bin");
        const double peakMb = double(run.peakKb) / 1024;
        std::printf("  %-44s %7.0f MB  %5.1f x the list  %6.2f s  exit %d\n", c.what, peakMb, peakMb / listMb,
                    run.seconds, run.status);
    }

    std::printf("\nlabels and envelopes of one address whose surname has no blank:\n");
    for (size_t length : {size_t(50'000), size_t(200'000), size_t(1) << 20}) {
        WriteLongValueList("long.dat", length);
        for (const char* command : {"labels", "envelopes"}) {
            Run run = Spawn({korventa, "--file", "long.dat", command}, "out.pdf");
            std::printf("  %-10s %8zu bytes  %6.2f s  %5.0f MB  exit %d\n", command, length, run.seconds,
                        double(run.peakKb) / 1024, run.status);
        }
    }
    std::printf("\n");
    return 0;
}

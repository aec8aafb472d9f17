// "Suchen" over a million addresses: the real FindAddress path (name
// dialog, record loop, result window) run on the script host, for a
// surname that only the last record has, against `grep -c` for the same
// name over the same file, both with the file in the page cache.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "browse/search.h"
#include "platform/keys.h"
#include "platform/script_host.h"
#include "shell/addrman.h"
#include "tui/dialog.h"
#include "tui/menu.h"

extern char** environ;

namespace {

constexpr long kRecords = 1'000'000;
constexpr const char* kSought = "XYLANDER";  // no other surname starts with "XYLA"
constexpr int kRuns = 5;
constexpr double kTargetRatio = 1.5;

// One search as the user runs it; false when the last record was not shown.
bool SearchWithFindAddress() {
    script::Start();
    shell::StartUp();
    bool shown = false;
    script::OnPresent([&shown] {
        if (!shown && script::Screen().find(kSought) != std::string::npos) shown = true;
    });
    script::Type(kSought);
    script::Key(key::Enter);
    script::Key(key::Enter);  // closes the result window
    script::RunResult result = script::Run(browse::FindAddress);
    script::OnPresent(nullptr);
    return result.outcome == script::RunEnd::Returned && shown;
}

// grep's count of matching lines, or -1 when grep could not be run.
long SearchWithGrep() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>("grep"), const_cast<char*>("-c"), const_cast<char*>(kSought),
                    const_cast<char*>("liste.dat"), nullptr};
    pid_t pid;
    int spawned = posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, size_t(n));
    }
    close(out[0]);
    if (spawned != 0) return -1;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;  // 1: no line matched
    return std::strtol(text.c_str(), nullptr, 10);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("liste.dat", kRecords, kSought)) return 1;
    SearchWithGrep();  // both start with the file in the page cache
    std::vector<double> find, grep;
    long lines = 0;
    for (int i = 0; i < kRuns; ++i) {
        double start = bench::NowSeconds();
        bool shown = SearchWithFindAddress();
        double middle = bench::NowSeconds();
        lines = SearchWithGrep();
        double end = bench::NowSeconds();
        if (!shown || lines != 1) {
            std::printf("search: the last record was not found (FindAddress %s, grep %ld lines)\n",
                        shown ? "showed it" : "did not show it", lines);
            return 1;
        }
        find.push_back((middle - start) * 1000);
        grep.push_back((end - middle) * 1000);
    }
    double ratio = Median(find) / Median(grep);
    std::printf("Search for the surname of the last of %ld addresses (%.0f MB, median of %d runs):\n", kRecords,
                double(std::filesystem::file_size("liste.dat")) / 1e6, kRuns);
    std::printf("  \"Suchen\" (FindAddress on the script host)  %8.1f ms\n", Median(find));
    std::printf("  grep -c (reference)                        %8.1f ms\n", Median(grep));
    std::printf("  ratio                                      %8.2f\n", ratio);
    std::printf("  target: at most %.1f x grep  -> %s\n\n", kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
    return 0;
}

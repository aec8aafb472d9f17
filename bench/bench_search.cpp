// "Suchen" and "Editieren" over a million addresses: the real FindAddress
// and RunEditDialog paths (name dialog, record loop, result window or
// change form) run on the script host, for a surname that only the last
// record has, against `grep -c` for the same name over the same file, all
// with the file in the page cache. The surname starts with a rare letter,
// or with the letters most names share, so that most names are compared
// further than their first letter.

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
#include "dialogs/edit_dialog.h"
#include "platform/keys.h"
#include "platform/script_host.h"
#include "shell/addrman.h"
#include "tui/dialog.h"
#include "tui/menu.h"

extern char** environ;

namespace {

constexpr long kRecords = 1'000'000;
constexpr int kRuns = 5;
constexpr double kTargetRatio = 0.5;  // "Suchen" against grep -c

struct Sought {
    const char* name;  // no other surname agrees with it in three letters
    const char* what;
};
constexpr Sought kSought[] = {{"XYLANDER", "rare first letter"}, {"SCZEPANSKI", "common first letters"}};

// One search as the user runs it; false when the last record was not shown.
bool SearchAsTheUser(void (*dialog)(), const char* name, bool form) {
    script::Start();
    shell::StartUp();
    bool shown = false;
    script::OnPresent([&shown, name] {
        if (!shown && script::Screen().find(name) != std::string::npos) shown = true;
    });
    script::Type(name);
    script::Key(key::Enter);
    script::Key(form ? key::Esc : key::Enter);  // leaves the form, or closes the result window
    script::RunResult result = script::Run(dialog);
    script::OnPresent(nullptr);
    return result.outcome == script::RunEnd::Returned && shown;
}

// grep's count of matching lines, or -1 when grep could not be run.
long SearchWithGrep(const char* name) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>("grep"), const_cast<char*>("-c"), const_cast<char*>(name),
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
    std::printf("Search for the surname of the last of %ld addresses (median of %d runs):\n", kRecords, kRuns);
    bool missed = false;
    for (const Sought& sought : kSought) {
        if (!bench::WriteListFile("liste.dat", kRecords, sought.name)) return 1;
        SearchWithGrep(sought.name);  // all start with the file in the page cache
        std::vector<double> find, edit, grep;
        for (int i = 0; i < kRuns; ++i) {
            double start = bench::NowSeconds();
            bool found = SearchAsTheUser(browse::FindAddress, sought.name, false);
            double middle = bench::NowSeconds();
            bool edited = SearchAsTheUser(dialogs::RunEditDialog, sought.name, true);
            double later = bench::NowSeconds();
            long lines = SearchWithGrep(sought.name);
            double end = bench::NowSeconds();
            if (!found || !edited || lines != 1) {
                std::printf(
                    "search: the last record was not found (FindAddress %s, RunEditDialog %s, grep %ld lines)\n",
                    found ? "showed it" : "did not show it", edited ? "showed it" : "did not show it", lines);
                return 1;
            }
            find.push_back((middle - start) * 1000);
            edit.push_back((later - middle) * 1000);
            grep.push_back((end - later) * 1000);
        }
        const double f = Median(find), e = Median(edit), g = Median(grep);
        std::printf("  %s, %s (%.0f MB):\n", sought.name, sought.what,
                    double(std::filesystem::file_size("liste.dat")) / 1e6);
        std::printf("    \"Suchen\" (FindAddress)        %8.1f ms   grep -c %8.1f ms   ratio %5.2f (target <= %.1f)\n",
                    f, g, f / g, kTargetRatio);
        std::printf("    \"Editieren\" (RunEditDialog)   %8.1f ms   grep -c %8.1f ms   ratio %5.2f; to \"Suchen\" "
                    "%5.2f (target <= 1)\n",
                    e, g, e / g, e / f);
        missed = missed || f / g > kTargetRatio || e > f;
    }
    std::printf("  targets -> %s\n\n", missed ? "MISSED" : "met");
    return 0;
}

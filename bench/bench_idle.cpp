// Idle CPU and wake-ups of addrman waiting in the main menu and in the list
// view, next to `less` and an interactive shell waiting for input in the
// same kind of terminal.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr double kSeconds = 5.0;
constexpr double kTargetPercent = 0.5;
constexpr double kTargetWakeUps = 0.5;  // a second: an idle program sleeps until input

// Times the program went to sleep and was woken again, over all its threads.
long WakeUps(int pid) {
    long total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    return error ? -1 : total;
}

struct Subject {
    const char* name;
    std::vector<std::string> argv;
    std::string_view ready;      // on the first screen once it waits ("": any output)
    std::string_view keys = {};  // typed once it waits, then what shows it is waiting again
    std::string_view readyAfterKeys = {};
    bench::PtyProgram program = {};
    double cpuBefore = 0;
    long wakeUpsBefore = 0;
};

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("liste.dat", 100)) return 1;
    Subject subjects[] = {
        {.name = "addrman (main menu)", .argv = {bench::BuiltProgram("addrman")}, .ready = "Hauptmen"},
        // Down, Enter: "Ansehen"; the frame's line counter shows it waits.
        {.name = "addrman (list view)",
         .argv = {bench::BuiltProgram("addrman")},
         .ready = "Hauptmen",
         .keys = "\x1b[B\r",
         .readyAfterKeys = "1:1"},
        {.name = "less (reference)", .argv = {"less", "-f", "liste.dat"}, .ready = "liste.dat"},
        {.name = "sh -i (reference)", .argv = {"sh", "-i"}, .ready = ""},
    };
    for (Subject& s : subjects) {
        s.program = bench::StartInPty(s.argv, dir.path);
        bool found = false;
        bench::ReadUntil(s.program, s.ready, 5000, &found);
        if (found && !s.keys.empty()) {
            bench::Send(s.program, s.keys);
            bench::ReadUntil(s.program, s.readyAfterKeys, 5000, &found);
        }
        if (s.program.pid < 0 || !found) {
            std::printf("idle: %s did not show its first screen\n", s.name);
            return 1;
        }
    }
    for (Subject& s : subjects) bench::ReadUntilQuiet(s.program, 300);
    for (Subject& s : subjects) {
        s.cpuBefore = bench::CpuSeconds(s.program.pid);
        s.wakeUpsBefore = WakeUps(s.program.pid);
    }
    // Side by side: the same 5 s for all of them, their output drained meanwhile.
    const double end = bench::NowSeconds() + kSeconds;
    while (bench::NowSeconds() < end)
        for (Subject& s : subjects) bench::ReadUntilQuiet(s.program, 10, 50);
    const double wall = kSeconds;
    double addrmanPercent = 0, addrmanWakeUps = 0;
    std::printf("Idle over %.0f s: CPU in %% of one core, wake-ups a second:\n", wall);
    for (Subject& s : subjects) {
        double percent = (bench::CpuSeconds(s.program.pid) - s.cpuBefore) / wall * 100;
        double wakeUps = double(WakeUps(s.program.pid) - s.wakeUpsBefore) / wall;
        if (std::string_view(s.name).starts_with("addrman")) {
            addrmanPercent = std::max(addrmanPercent, percent);
            addrmanWakeUps = std::max(addrmanWakeUps, wakeUps);
        }
        std::printf("  %-22s %8.4f %%  %7.1f /s\n", s.name, percent, wakeUps);
        bench::Stop(s.program);
    }
    std::printf("  target: addrman at most %.1f %% and %.1f wake-ups a second  -> %s\n\n", kTargetPercent,
                kTargetWakeUps,
                addrmanPercent <= kTargetPercent && addrmanWakeUps <= kTargetWakeUps ? "met" : "MISSED");
    return 0;
}

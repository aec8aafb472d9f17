// Idle CPU of addrman waiting in the main menu, next to `less` and an
// interactive shell waiting for input in the same kind of terminal.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr double kSeconds = 5.0;
constexpr double kTargetPercent = 0.5;

struct Subject {
    const char* name;
    std::vector<std::string> argv;
    std::string_view ready;  // on the first screen once it waits ("": any output)
    bench::PtyProgram program;
    double cpuBefore = 0;
};

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("liste.dat", 100)) return 1;
    Subject subjects[] = {
        {"addrman (main menu)", {bench::BuiltProgram("addrman")}, "Hauptmen", {}},
        {"less (reference)", {"less", "liste.dat"}, "liste.dat", {}},
        {"sh -i (reference)", {"sh", "-i"}, "", {}},
    };
    for (Subject& s : subjects) {
        s.program = bench::StartInPty(s.argv, dir.path);
        bool found = false;
        bench::ReadUntil(s.program, s.ready, 5000, &found);
        if (s.program.pid < 0 || !found) {
            std::printf("idle: %s did not show its first screen\n", s.name);
            return 1;
        }
    }
    for (Subject& s : subjects) bench::ReadUntilQuiet(s.program, 300);
    for (Subject& s : subjects) s.cpuBefore = bench::CpuSeconds(s.program.pid);
    // Side by side: the same 5 s for all three, their output drained meanwhile.
    const double end = bench::NowSeconds() + kSeconds;
    while (bench::NowSeconds() < end)
        for (Subject& s : subjects) bench::ReadUntilQuiet(s.program, 10, 50);
    const double wall = kSeconds;
    double addrmanPercent = 0;
    std::printf("Idle CPU over %.0f s, %% of one core:\n", wall);
    for (Subject& s : subjects) {
        double percent = (bench::CpuSeconds(s.program.pid) - s.cpuBefore) / wall * 100;
        if (&s == &subjects[0]) addrmanPercent = percent;
        std::printf("  %-22s %8.4f %%\n", s.name, percent);
        bench::Stop(s.program);
    }
    std::printf("  target: addrman at most %.1f %%  -> %s\n\n", kTargetPercent,
                addrmanPercent <= kTargetPercent ? "met" : "MISSED");
    return 0;
}

// "Drucken" of 100,000 addresses in addrman on a pseudo-terminal: from the
// key that answers the prompt to the print-out's last byte, to a print
// command that reads as fast as it can (`cat`), to a FIFO read by `cat` and
// to a raw queue of a CUPS server of the benchmark's own (to the queue's
// output file, the job done), next to the same print-out appended to a
// file; with peak memory and what stays after it.

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bench/bench_support.h"
#include "tests/support/cups_server.h"

namespace {

constexpr long kRecords = 100'000;
constexpr off_t kPrintOutBytes = kRecords * 84;  // 80 characters, CR LF, CR LF
constexpr double kTargetSeconds = 1.0;

off_t SizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

struct Figures {
    double seconds = -1;
    long peakRssKb = -1, afterRssKb = -1;
};

long RssKb(pid_t pid) {
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status) return -1;
    long kb = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// `out` is where the print-out lands; `target` is KORVENTA_LPT1; `done`
// says that the print-out is there, by default that `out` holds all of it.
Figures Print(const bench::ScratchDir& dir, const std::string& target, const std::string& out,
              const std::function<bool()>& done = {}) {
    auto there = [&] { return done ? done() : SizeOf(out) == kPrintOutBytes; };
    Figures f;
    unlink(out.c_str());
    setenv("KORVENTA_LPT1", target.c_str(), 1);
    bench::PtyProgram p = bench::StartInPty({bench::BuiltProgram("addrman")}, dir.path);
    bool found = false;
    bench::ReadUntil(p, "Hauptmen", 10'000, &found);
    bench::ReadUntilQuiet(p, 100);
    bench::Send(p, "D");
    if (found) bench::ReadUntil(p, "Taste", 10'000, &found);
    bench::ReadUntilQuiet(p, 100);
    if (found) {
        double start = bench::NowSeconds();
        bench::Send(p, "\r");
        while (!there() && bench::NowSeconds() - start < 60) bench::ReadUntilQuiet(p, 1, 1);
        if (there()) f.seconds = bench::NowSeconds() - start;
        bench::ReadUntilQuiet(p, 500);  // the command's end is seen a tick later
        f.peakRssKb = bench::PeakRssKb(p.pid);
        f.afterRssKb = RssKb(p.pid);
    }
    bench::Stop(p);
    return f;
}

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile("liste.dat", kRecords)) return 1;
    const std::string out = (dir.path / "out.prn").string();
    const std::string fifo = (dir.path / "lpt1").string();
    if (mkfifo(fifo.c_str(), 0600) != 0) return 1;

    Figures command = Print(dir, "|cat > " + out, out);
    // The FIFO's reader runs for the one print-out, started before it.
    pid_t reader = fork();
    if (reader == 0) {
        execlp("sh", "sh", "-c", ("cat " + fifo + " > " + out).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Figures viaFifo = Print(dir, fifo, out);
    if (reader > 0) {
        if (viaFifo.seconds < 0) kill(reader, SIGKILL);
        waitpid(reader, nullptr, 0);
    }
    Figures file = Print(dir, out, out);
    Figures cups;
    if (testing_support::CupsInstalled()) {
        testing_support::CupsServer server;
        const std::string queueOut = server.CaptureQueue("drucker");
        setenv("CUPS_SERVER", server.socket.c_str(), 1);
        // The print-out's umlauts arrive as UTF-8: the job is whole once
        // the queue is through with it.
        cups =
            Print(dir, "cups:drucker", queueOut, [&] { return SizeOf(queueOut) >= kPrintOutBytes && server.Idle(); });
        unsetenv("CUPS_SERVER");
    }
    unsetenv("KORVENTA_LPT1");

    std::printf("\"Drucken\" of %ld addresses (%.1f MB), key to last byte, peak memory and memory after it:\n",
                kRecords, kPrintOutBytes / 1e6);
    for (auto [name, f] : {std::pair{"|cat > file", command},
                           {"FIFO read by cat", viaFifo},
                           {"CUPS raw queue", cups},
                           {"file (reference)", file}})
        std::printf("  %-20s %8.3f s %8ld kB %8ld kB\n", name, f.seconds, f.peakRssKb, f.afterRssKb);
    bool met = command.seconds >= 0 && command.seconds < kTargetSeconds && viaFifo.seconds >= 0 &&
               viaFifo.seconds < kTargetSeconds;
    std::printf("  target: the command and the FIFO under %.1f s  -> %s\n\n", kTargetSeconds, met ? "met" : "MISSED");
    return 0;
}

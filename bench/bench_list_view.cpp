// "Ansehen" on very long lines: the real ShowAddressList path on the script
// host, with the file in the page cache, for a single line of 1 GiB (a
// sparse file: NUL bytes and a letter),
// a 50 MB line of TABs (400 million columns) and, for comparison, a list of
// 85 addresses. Each runs in a child process of its own and reports the
// time to open the view, each of ten Right keys and End, and its peak
// memory (VmHWM).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "browse/list_view.h"
#include "platform/keys.h"
#include "platform/script_host.h"
#include "shell/error_handler.h"
#include "tui/toolkit.h"
#include "tui/windows.h"

namespace {

constexpr int kRights = 10;
constexpr long kTargetPeakKb = 64 * 1024;
constexpr double kTargetKeyMs = 50;

bool WriteAll(int fd, const std::string& bytes, off_t at) {
    return pwrite(fd, bytes.data(), bytes.size(), at) == ssize_t(bytes.size());
}

// A line of `size` NUL bytes (a hole, no disk space) and "x".
bool WriteSparseLine(off_t size) {
    int fd = open("liste.dat", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ftruncate(fd, size) == 0 && WriteAll(fd, "x\r\n", size);
    return close(fd) == 0 && ok;
}

bool WriteTabLine(size_t size) {
    int fd = open("liste.dat", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string tabs(1 << 20, '\t');
    bool ok = true;
    for (size_t done = 0; ok && done < size; done += tabs.size())
        ok = WriteAll(fd, tabs.substr(0, std::min(tabs.size(), size - done)), off_t(done));
    ok = ok && WriteAll(fd, "x\r\n", off_t(size));
    return close(fd) == 0 && ok;
}

bool WriteAddresses() { return bench::WriteListFile("liste.dat", 85); }

// Runs in the child: the view opened, ten Right keys, End, Esc.
int Measure(const char* title) {
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {  // the peak from here on
        std::fputs("5", clear);
        std::fclose(clear);
    }
    script::Start();
    tui::InitToolkit();
    tui::InitWindowStack();
    shell::InstallErrorHandler();
    std::vector<double> shown;  // when each screen was shown, that is each wait for a key
    std::string afterEnd;       // the bottom row then
    script::OnPresent([&] {
        shown.push_back(bench::NowSeconds());
        if (shown.size() == size_t(kRights) + 2) afterEnd = script::Row(24);
    });
    for (int i = 0; i < kRights; ++i) script::Key(key::Right);
    script::Key(key::End);
    script::Key(key::Esc);
    const double start = bench::NowSeconds();
    script::RunResult result = script::Run(browse::ShowAddressList);
    const double end = bench::NowSeconds();
    script::OnPresent(nullptr);
    // What End left in the bottom frame, "┤line:column├" (UTF-8 from the screen).
    const size_t from = afterEnd.find("\u2524"), to = afterEnd.find("\u251c", from);
    const std::string indicator =
        from == std::string::npos || to == std::string::npos ? "?" : afterEnd.substr(from, to + 3 - from);
    if (result.outcome != script::RunEnd::Returned || shown.size() < size_t(kRights) + 2) {
        std::printf("%s: the view did not take its keys (%zu waits)\n", title, shown.size());
        return 1;
    }
    // shown[0]: the view is open; shown[k]: key k has been handled.
    double slowest = 0, rights = 0;
    for (int k = 1; k <= kRights; ++k) {
        rights += shown[size_t(k)] - shown[size_t(k) - 1];
        slowest = std::max(slowest, shown[size_t(k)] - shown[size_t(k) - 1]);
    }
    const double endKey = shown[size_t(kRights) + 1] - shown[size_t(kRights)];
    slowest = std::max(slowest, endKey);
    const long peak = bench::PeakRssKb(getpid());
    std::printf("%s\n", title);
    std::printf("  open the view                  %10.1f ms\n", (shown[0] - start) * 1000);
    std::printf("  Right (mean of %d)             %10.3f ms\n", kRights, rights / kRights * 1000);
    std::printf("  End                            %10.3f ms\n", endKey * 1000);
    std::printf("  whole run                      %10.1f ms\n", (end - start) * 1000);
    std::printf("  indicator after End            %s\n", indicator.c_str());
    std::printf("  peak memory (VmHWM)            %10.1f MB\n", double(peak) / 1024);
    std::printf("  target: peak under %ld MB, every key under %.0f ms -> %s\n\n", kTargetPeakKb / 1024, kTargetKeyMs,
                peak >= 0 && peak < kTargetPeakKb && slowest * 1000 < kTargetKeyMs ? "met" : "MISSED");
    return 0;
}

template <typename Write>
int Scenario(const char* title, Write write) {
    if (!write()) {
        std::printf("%s: the list file could not be written\n", title);
        return 1;
    }
    // Read once, so that the view reads it from the page cache as a file just saved would be.
    if (FILE* file = std::fopen("liste.dat", "rb")) {
        std::vector<char> buffer(1 << 20);
        while (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
        }
        std::fclose(file);
    }
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        int code = Measure(title);
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main() {
    bench::ScratchDir dir;
    int failed = 0;
    failed |= Scenario("List view, a single line of 1 GiB (sparse file, 1,073,741,825 columns):",
                       [] { return WriteSparseLine(off_t(1) << 30); });
    failed |=
        Scenario("List view, a 50 MB line of TABs (400,000,001 columns):", [] { return WriteTabLine(50'000'000); });
    failed |= Scenario("List view, 85 addresses (for comparison):", WriteAddresses);
    return failed;
}

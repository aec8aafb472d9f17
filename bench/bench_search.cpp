// Searching the list file: the record loop a search runs, against
// `grep -c` over the same file, on a list of about 100 MB.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/address.h"

extern char** environ;

namespace {

constexpr long kRecords = 1'000'000;
constexpr const char* kSought = "MEIER";

const char* const kSurnames[] = {"MEIER", "M\x9a" "LLER", "SCHMIDT", "SCHNEIDER", "FISCHER", "WEBER", "MEYER",
                                 "WAGNER", "BECKER", "SCHULZ", "HOFFMANN", "SCH\x8e" "FER", "KOCH", "RICHTER",
                                 "KLEIN", "WOLF", "SCHR\x99" "DER", "NEUMANN", "SCHWARZ", "ZIMMERMANN"};
const char* const kFirstNames[] = {"ANNA", "HANS", "PETRA", "J\x9a" "RGEN", "KLAUS", "MONIKA", "STEFAN", "SABINE"};
const char* const kTowns[] = {"BERLIN", "HAMBURG", "M\x9a" "NCHEN", "K\x99LN", "FRANKFURT AM MAIN", "STUTTGART"};

void Line(std::string& out, std::string_view value) {
    out += '"';
    out += value;
    out += "\"\r\n";
}

// Writes the records straight in the file format; appending a million
// records one by one would mostly measure fsync.
bool WriteListFile() {
    int fd = open(store::kListFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::string chunk;
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (long i = 0; i < kRecords; ++i) {
        std::string number = std::to_string(i);
        Line(chunk, kSurnames[random(std::size(kSurnames))]);
        Line(chunk, kFirstNames[random(std::size(kFirstNames))]);
        Line(chunk, std::to_string(10000 + random(90000)));
        Line(chunk, kTowns[random(std::size(kTowns))]);
        Line(chunk, "HAUPTSTRASSE " + number + " HINTERHAUS");
        std::string phone(1, '0');
        phone += std::to_string(random(1000000000));
        phone.resize(15, ' ');
        Line(chunk, phone);
        chunk += "\r\n";
        if (chunk.size() > (1 << 20) || i + 1 == kRecords) {
            if (write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) {
                close(fd);
                return false;
            }
            chunk.clear();
        }
    }
    return close(fd) == 0;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        unsigned char a = text[i], b = prefix[i];
        if (a >= 'a' && a <= 'z') a -= 'a' - 'A';
        if (b >= 'a' && b <= 'z') b -= 'a' - 'A';
        if (a != b) return false;
    }
    return true;
}

long SearchWithReader() {
    store::AddressReader reader;
    store::AddressRecord record;
    long hits = 0;
    reader.open();
    while (!reader.atEnd()) {
        reader.next(record);
        if (StartsWithIgnoringCase(record.name, "meie")) ++hits;
    }
    reader.close();
    return hits;
}

// grep's count of matching lines, or -1 when grep could not be run.
long SearchWithGrep() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>("grep"), const_cast<char*>("-c"), const_cast<char*>(kSought),
                    const_cast<char*>(store::kListFile), nullptr};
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
    // grep exits with 1 when no line matched: still a valid count.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    return std::strtol(text.c_str(), nullptr, 10);
}

void BM_SearchVsGrep(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> readerTime{}, grepTime{};
    long readerHits = 0, grepHits = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        readerHits = SearchWithReader();
        auto middle = Clock::now();
        grepHits = SearchWithGrep();
        auto end = Clock::now();
        if (grepHits < 0) {
            state.SkipWithError("grep could not be run");
            break;
        }
        readerTime += middle - start;
        grepTime += end - middle;
    }
    using benchmark::Counter;
    state.counters["reader_ms"] = Counter(readerTime.count() * 1000, Counter::kAvgIterations);
    state.counters["grep_ms"] = Counter(grepTime.count() * 1000, Counter::kAvgIterations);
    state.counters["ratio"] = grepTime.count() > 0 ? readerTime.count() / grepTime.count() : 0;
    state.counters["reader_hits"] = double(readerHits);
    state.counters["grep_lines"] = double(grepHits);
    state.counters["file_MB"] = double(std::filesystem::file_size(store::kListFile)) / 1e6;
}
BENCHMARK(BM_SearchVsGrep)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::string pattern = (std::filesystem::temp_directory_path() / "korventa-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::filesystem::path dir = pattern, previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    int result = 0;
    if (WriteListFile()) {
        SearchWithGrep();  // both runs start with the file in the page cache
        benchmark::RunSpecifiedBenchmarks();
    } else {
        result = 1;
    }
    benchmark::Shutdown();
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}

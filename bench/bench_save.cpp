// Saving into a large list: an address appended (the whole file is read
// for where the readers stop) and the first address changed in place
// (everything after it goes through the journal and back), each synced;
// next to what the same bytes cost without the store: the file read whole
// and one address appended and synced, and the file copied and synced.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/errors.h"
#include "store/address.h"

namespace {

constexpr long kRecords = 100'000;
constexpr int kRuns = 5;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

store::RecordPlace FirstPlace() {
    store::AddressReader reader;
    reader.keepPlaces = true;
    reader.open();
    store::AddressRecord record;
    reader.next(record);
    return reader.lastPlace();
}

// The copy of the list read whole, then the bytes of one address appended and synced.
double ReadAndAppendMs() {
    const double start = bench::NowSeconds();
    int fd = open("copy.dat", O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<char> buffer(1 << 20);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    const std::string address = "\"NEUMANN\"\r\n\"ANNA\"\r\n\"12345\"\r\n\"ORT\"\r\n\"WEG 1\"\r\n\"0 1\"\r\n\r\n";
    bool ok = write(fd, address.data(), address.size()) == ssize_t(address.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok ? (bench::NowSeconds() - start) * 1000 : -1;
}

// The list copied to a file beside it and synced: twice its bytes moved.
double CopyMs() {
    const double start = bench::NowSeconds();
    std::filesystem::copy_file(store::kListFile, "copy.dat", std::filesystem::copy_options::overwrite_existing);
    int fd = open("copy.dat", O_RDWR | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) ok = close(fd) == 0 && ok;
    return ok ? (bench::NowSeconds() - start) * 1000 : -1;
}

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile(store::kListFile, kRecords)) return 1;
    std::vector<double> append, sameLength, otherLength, readAppend, copy;
    auto change = [](const std::string& name) {
        store::RecordPlace place = FirstPlace();
        double start = bench::NowSeconds();
        store::ReplaceAddress(place, {name, "", "00000", "", "", ""});
        return (bench::NowSeconds() - start) * 1000;
    };
    try {
        for (int i = 0; i < kRuns; ++i) {
            double start = bench::NowSeconds();
            store::AppendAddress({"NEUMANN", "ANNA", "12345", "ORT", "WEG 1", "0 1            "});
            append.push_back((bench::NowSeconds() - start) * 1000);
            // Longer by one, then the same length: the rest of the file moves, then it stays.
            otherLength.push_back(change("GE\x8eNDERT" + std::string(size_t(i + 1), 'X')));
            sameLength.push_back(change("GE\x8eNDERT" + std::string(size_t(i + 1), 'Y')));
            copy.push_back(CopyMs());
            readAppend.push_back(ReadAndAppendMs());
        }
    } catch (const pc::RunTimeError& error) {
        std::printf("save: run-time error %d\n", error.number);
        return 1;
    }
    const double reference = Median(readAppend), copied = Median(copy);
    std::printf("Saving into a list of %ld addresses (%.1f MB, median of %d runs):\n", kRecords,
                double(std::filesystem::file_size(store::kListFile)) / 1e6, kRuns);
    std::printf("  read whole, one address appended, synced   %8.1f ms  (reference)\n", reference);
    std::printf("  copied whole and synced                    %8.1f ms  (reference)\n", copied);
    std::printf("  AppendAddress at the end                   %8.1f ms  %5.1f x the read and append\n", Median(append),
                Median(append) / reference);
    std::printf("  ReplaceAddress of the first, other length  %8.1f ms  %5.1f x the copy\n", Median(otherLength),
                Median(otherLength) / copied);
    std::printf("  ReplaceAddress of the first, same length   %8.1f ms  %5.1f x the copy\n\n", Median(sameLength),
                Median(sameLength) / copied);
    return 0;
}

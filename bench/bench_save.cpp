// Saving into a large list: an address appended (the whole file is read
// for where the readers stop) and the first address changed in place
// (everything after it goes through the journal and back), each synced.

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

}  // namespace

int main() {
    bench::ScratchDir dir;
    if (!bench::WriteListFile(store::kListFile, kRecords)) return 1;
    std::vector<double> append, sameLength, otherLength;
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
        }
    } catch (const pc::RunTimeError& error) {
        std::printf("save: run-time error %d\n", error.number);
        return 1;
    }
    std::printf("Saving into a list of %ld addresses (%.1f MB, median of %d runs):\n", kRecords,
                double(std::filesystem::file_size(store::kListFile)) / 1e6, kRuns);
    std::printf("  AppendAddress at the end                   %8.1f ms\n", Median(append));
    std::printf("  ReplaceAddress of the first, other length  %8.1f ms\n", Median(otherLength));
    std::printf("  ReplaceAddress of the first, same length   %8.1f ms\n\n", Median(sameLength));
    return 0;
}

// The list-file reader on arbitrary bytes: the item rule (records) and the
// line rule (lines), each to the end of the file or its first error; a
// record passed over fast reads as the rule reads it, and passing records
// leaves what reading them leaves.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/list_file.h"
#include "platform/errors.h"
#include "store/address.h"

namespace {

// Every call takes at least one byte or ends: a file of n bytes gives at most n + 1 calls.
template <typename Step>
void ReadAll(size_t size, Step step) {
    store::AddressReader reader;
    reader.keepPlaces = true;
    try {
        reader.open();
    } catch (const pc::RunTimeError&) {
        return;
    }
    size_t calls = 0;
    try {
        while (!reader.atEnd()) {
            step(reader);
            if (++calls > size + 1) std::abort();
        }
    } catch (const pc::RunTimeError& error) {
        if (error.number != pc::InputPastEnd) std::abort();
    }
    reader.close();
}

// Wherever a record is passed over fast, in the bytes as they stand or cut
// right behind it, the item rule reads its values and its end the same.
void CheckUsualRecords(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at < size; ++at) {
        std::string_view values[store::kFieldCount];
        const size_t end = store::UsualRecords(data, size, at).recordEnd(at, values, store::kFieldCount);
        if (end == 0) continue;
        for (const std::string_view file : {bytes, bytes.substr(0, end)}) {
            size_t next = at;
            for (size_t k = 0; k <= store::kFieldCount; ++k) {
                const store::Item item = store::ScanItem(file, next);
                if (item.pastEnd || item.unclosed || !item.terminated) std::abort();
                if (k < store::kFieldCount && file.substr(item.begin, item.end - item.begin) != values[k]) std::abort();
                next = item.next;
            }
            if (next != end) std::abort();
        }
    }
}

// Each record as the record loop leaves it, or, passing those whose name
// starts with an even byte, as the loop that passes them leaves the records
// it reads and the last it passed.
std::vector<std::pair<long, store::AddressRecord>> Records(size_t size, bool passing) {
    std::vector<std::pair<long, store::AddressRecord>> seen;
    store::AddressRecord record;
    long index = -1;
    ReadAll(size, [&](store::AddressReader& reader) {
        if (passing) {
            const auto even = [](std::string_view name) { return !name.empty() && name[0] % 2 == 0; };
            if (const long passed = reader.passRecords(record, store::kFieldCount, even)) {
                seen.emplace_back(index += passed, record);
                return;
            }
        }
        seen.emplace_back(++index, record);  // kept also when next() is cut short
        reader.next(seen.back().second);
        record = seen.back().second;
    });
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteListFile(data, size);
    ReadAll(size, [](store::AddressReader& reader) {
        store::AddressRecord record;
        reader.next(record);
        const store::RecordPlace& place = reader.lastPlace();
        if (place.whole && place.bytes.empty()) std::abort();
    });
    CheckUsualRecords(data, size);
    const auto all = Records(size, false);
    for (const auto& [index, record] : Records(size, true))
        if (index < 0 || size_t(index) >= all.size() || all[size_t(index)].second != record) std::abort();
    ReadAll(size, [](store::AddressReader& reader) {
        std::string line;
        reader.nextLine(line);
    });
    return 0;
}

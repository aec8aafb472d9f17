// The list-file reader on arbitrary bytes: the item rule (records) and the
// line rule (lines), each to the end of the file or its first error.
#include <cstdlib>
#include <string>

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
    ReadAll(size, [](store::AddressReader& reader) {
        std::string line;
        reader.nextLine(line);
    });
    return 0;
}

// The list-file reader on arbitrary bytes: the item rule (records) and the
// line rule (lines), each to the end of the file or its first error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "store/address.h"

namespace {

std::string directory;

void RemoveDirectory() {
    std::remove((directory + "/" + store::kListFile).c_str());
    rmdir(directory.c_str());
}

void WriteListFile(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(store::kListFile, "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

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
    char pattern[] = "/tmp/korventa-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    directory = pattern;
    std::atexit(RemoveDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteListFile(data, size);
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

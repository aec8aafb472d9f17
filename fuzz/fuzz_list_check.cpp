// The list checker on arbitrary list files. Its quick form agrees with the
// full one, and a plain list (as sort takes it unchecked) has nothing
// structural; a file it can repair, repaired, is one the checker finds
// nothing structural in and changes no more, and whose records the
// store's reader reads whole, every one.
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/check.h"
#include "cli/list.h"
#include "fuzz/list_file.h"
#include "platform/errors.h"
#include "store/address.h"

namespace {

void ReadsWhole(const std::string& bytes) {
    fuzz::WriteListFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    store::AddressReader reader;
    reader.keepPlaces = true;
    reader.open();
    try {
        while (!reader.atEnd()) {
            store::AddressRecord record;
            reader.next(record);
            if (!reader.lastPlace().whole || !reader.lastPlace().separated) std::abort();
        }
    } catch (const pc::RunTimeError&) {
        std::abort();
    }
    reader.close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    store::SetListPath(store::kListFile);
    fuzz::EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    cli::CheckResult first = cli::CheckListBytes(bytes);
    if (cli::HasStructuralProblem(bytes) != first.structural()) std::abort();
    if (store::IsPlainList(bytes) && first.structural()) std::abort();
    if (first.changes.empty() != (first.repaired == bytes) && first.repairable) std::abort();
    if (!first.repairable) return 0;
    cli::CheckResult again = cli::CheckListBytes(first.repaired);
    if (again.structural() || !again.changes.empty() || again.repaired != first.repaired) std::abort();
    ReadsWhole(first.repaired);
    return 0;
}

// The JSON reader on arbitrary bytes: entries in valid UTF-8, and an error
// text exactly when the reading failed.
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/json.h"
#include "cli/text.h"
#include "fuzz/contacts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::ContactCheck check;
    std::string error;
    bool read = cli::ReadJson(
        bytes, [&](cli::Contact&& contact) { check(contact); }, error);
    if (read != error.empty()) std::abort();
    return 0;
}

// tui::SplitPath on arbitrary text: a known result code, and on success
// the parts put together give the path back.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/script_host.h"
#include "tui/text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    script::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view path(reinterpret_cast<const char*>(data), size);
    std::string drive, dir, name;
    int16_t code = tui::SplitPath(path, drive, dir, name);
    if (code < 0 || code > 6) std::abort();
    if (code == 0 && drive + dir + name != path) std::abort();
    return 0;
}

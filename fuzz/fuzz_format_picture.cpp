// shell::FormatPicture on an arbitrary picture and value: the first eight
// bytes are the value, the rest the picture.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "shell/desktop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t value = 0;
    size_t used = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, used);
    std::string_view picture(reinterpret_cast<const char*>(data) + used, size - used);
    std::string text = shell::FormatPicture(picture, value);
    // 19 digits, a sign and six commas at most come in besides the picture's own text.
    if (text.size() > picture.size() + 27) std::abort();
    return 0;
}

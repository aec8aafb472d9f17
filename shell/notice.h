// Messages about what the program did not do, shown in the error handler's
// own window so that every refusal looks alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace shell {

// After a 600 Hz tone, the red "Fehler" window over rows 7 to 12, columns
// 18 to 57, with the lines (code page 437, at most 38 characters each)
// centred from row 9 on; any key or click closes it. Returns that key.
uint16_t ShowNotice(std::initializer_list<std::string_view> lines);

}  // namespace shell

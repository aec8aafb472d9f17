// The red "Fehler" window in which the program tells the user what went
// wrong or what it did not do, so that every message looks alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace guard {

struct NoticeLine {
    int16_t row, col;       // col 0: centred inside the frame
    std::string_view text;  // code page 437
};

// After a tone of `hertz`, the window over rows 7 to 12, columns 18 to 57.
// Its texts stand on rows 9 and 10 with a blank row and a blank column
// between them and the frame (at most 36 characters from column 20 on).
// Any key or click closes it; returns that key.
uint16_t ShowNotice(int hertz, std::initializer_list<NoticeLine> lines);

}  // namespace guard

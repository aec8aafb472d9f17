// "Drucken": every address of the list file as one line on LPT1, in file
// order, plain code page 437 text without any printer control sequence.
//
// A line is five fields of 16 columns (name, vorname, plz, wohnort,
// telefon; the street is not printed) and reaches the printer as 80
// characters, CR LF, CR LF. At the end the print-out is handed to the
// printer; while it is still busy with it a notice says so, and Esc gives up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace browse {

void PrintAddressList();

// The 16-column print image: the value cut after its 16th character or
// filled with blanks to 16.
std::string PrintImage(std::string_view value);

// The printer's column on its current line: 0 at program start and after
// every line end, kept from one print-out to the next.
int16_t PrinterColumn();

}  // namespace browse

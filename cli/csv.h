// CSV as spreadsheets, web mail and mail programs export it, read by the
// names in its header row (cli/columns.h); and the CSV korventa writes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/contact.h"
#include "store/address.h"

namespace cli {

// Every row of a CSV file after its header row. The bytes may be UTF-8
// (with or without byte order mark), UTF-16 (with or without its mark),
// or Windows code page 1252, even mixed with UTF-8; the separator (comma, semicolon or TAB) is found in the
// header row. Returns false with `problem` set when the header names no
// known column, or when a quoted field is never closed (nothing after it
// is given to the sink).
struct CsvProblem {
    enum Kind { None, UnknownColumns, UnclosedQuote } kind = None;
    long line = 0;  // the line of the header, or of the row whose quote is not closed
};
bool ReadCsv(std::string_view bytes, const std::function<void(Contact&&)>& sink, CsvProblem& problem);

// Writing: the header row and one row per record, RFC 4180 quoting,
// CR LF line ends. With the formula guard, a value a spreadsheet would
// take for a formula (= + - @ first, also after apostrophes) gets an
// apostrophe in front; reading takes it away again from a file with a byte
// order mark in which no value begins with the sign itself.
std::string CsvHeader(char separator);
std::string CsvRow(const store::AddressRecord& record, char separator, bool formulaGuard, bool titleCase = false);

}  // namespace cli

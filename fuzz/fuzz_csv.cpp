// The CSV reader on arbitrary bytes: rows in valid UTF-8, and a problem
// reported exactly when the reading failed.
#include <cstdlib>
#include <string_view>

#include "cli/csv.h"
#include "fuzz/contacts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::ContactCheck check;
    cli::CsvProblem problem;
    bool read = cli::ReadCsv(
        bytes, [&](cli::Contact&& contact) { check(contact); }, problem);
    if (read != (problem.kind == cli::CsvProblem::None)) std::abort();
    if (problem.kind == cli::CsvProblem::UnclosedQuote && problem.line < 1) std::abort();
    return 0;
}

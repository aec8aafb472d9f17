// korventa run in-process on string streams, in the test's own directory.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/messages.h"
#include "store/address.h"
#include "tests/support/files.h"
#include "tests/support/records.h"

namespace cli_test {

struct Outcome {
    int status;
    std::string out, err;
};

inline Outcome Korventa(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    cli::Io io{in, out, err};
    std::vector<const char*> argv{"korventa"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    int status = cli::Run(int(argv.size()), argv.data(), io);
    return {status, out.str(), err.str()};
}

inline std::string Corpus(const std::string& name) { return std::string(KORVENTA_CORPUS_DIR) + "/" + name; }

// A record as the entry form hands it to the store: post code and
// telephone number filled up with blanks.
inline store::AddressRecord FormRecord(std::string name, std::string vorname, std::string plz, std::string wohnort,
                                       std::string strasse, std::string telefon) {
    if (plz.size() < 5) plz.resize(5, ' ');
    if (telefon.size() < 15) telefon.resize(15, ' ');
    return {std::move(name),    std::move(vorname), std::move(plz),
            std::move(wohnort), std::move(strasse), std::move(telefon)};
}

// The seven lines of a record as the store writes them (values given as stored).
inline std::string StoredBytes(const std::array<std::string, 6>& v) {
    return testing_support::Record(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// The address space the test process has mapped so far (to limit it a
// little above that in a child).
inline uint64_t MappedBytes() {
    std::ifstream status("/proc/self/status");
    std::string label;
    uint64_t kib = 0;
    while (status >> label)
        if (label == "VmSize:" && status >> kib) return kib * 1024;
    return 0;
}

}  // namespace cli_test

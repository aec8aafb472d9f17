// Whole files for tests: read back (nothing when missing) and written.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace testing_support {

inline std::optional<std::string> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The bytes of the list file in the working directory (empty when missing).
inline std::string ListFile() { return Slurp("liste.dat").value_or(""); }

// Puts the bytes into the list file in the working directory.
inline void WriteList(const std::string& bytes) { Spit("liste.dat", bytes); }

}  // namespace testing_support

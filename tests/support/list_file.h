// The bytes of the list file in the working directory (empty when missing).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

inline std::string ListFile() {
    std::ifstream in("liste.dat", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace testing_support

// The set-up of the targets that read a list file: a scratch working
// directory for the whole run, and each input written as its list file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/address.h"

namespace fuzz {

inline std::string& ScratchDirectory() {
    static std::string directory;
    return directory;
}

// For LLVMFuzzerInitialize: the directory and its list file go at exit.
inline void EnterScratchDirectory() {
    char pattern[] = "/tmp/korventa-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    ScratchDirectory() = pattern;
    std::atexit([] {
        std::remove((ScratchDirectory() + "/" + store::kListFile).c_str());
        rmdir(ScratchDirectory().c_str());
    });
}

inline void WriteListFile(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(store::kListFile, "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace fuzz

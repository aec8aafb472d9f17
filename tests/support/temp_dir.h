// A fresh temporary directory that becomes the working directory for the
// lifetime of the object; the list file of the programs lives there.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

struct TempDir {
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korventa-XXXXXX").string();
        path = mkdtemp(pattern.data());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~TempDir() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;
    std::filesystem::path previous;
};

}  // namespace testing_support

// The file helpers of tests/support/process_runner.h that are the same on
// every system (through the C++ library); the others are in process_runner.cpp
// (Linux) and windows/test_files.cpp.
#include "tests/support/process_runner.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testing_support {

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteTextFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

} // namespace testing_support

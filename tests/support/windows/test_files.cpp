// The file helpers of tests/support/process_runner.h for the Windows unit
// tests: folders and files through the C++ library, which speaks to Windows.
#include "tests/support/process_runner.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testing_support {

TempFolder::TempFolder() {
    // A name no other test process of this run takes: the process id, and a
    // count for the folders this process makes.
    static unsigned made = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 1000; ++tries) {
        const std::filesystem::path folder =
            base / std::string("morvane-test-")
                       .append(std::to_string(::GetCurrentProcessId()))
                       .append("-")
                       .append(std::to_string(++made));
        if (std::filesystem::create_directory(folder)) {
            path_ = folder.string();
            return;
        }
    }
    throw std::runtime_error("no fresh temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteTextFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file) throw std::runtime_error("cannot write " + path);
}

// Shares everything, delete too: the program's upload files are open for
// removal on close while the test reads them. "" when it cannot be opened.
std::string ReadTextFile(const std::string& path) {
    std::string content;
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return content;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    ::CloseHandle(file);
    return content;
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

} // namespace testing_support

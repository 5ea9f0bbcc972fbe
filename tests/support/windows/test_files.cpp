// The file helpers of tests/support/process_runner.h that are Windows's own
// (tests/support/test_files.cpp has those that are the same everywhere).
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

} // namespace testing_support

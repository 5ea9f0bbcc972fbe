#include "platform/environment.h"
#include "platform/environment_system.h"

#include "platform/path_rules.h"
#include "platform/windows/win32.h"

#include <vector>

namespace platform {
namespace environment_system {

void ForEachEntry(const std::function<void(std::string_view entry)>& visit) {
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        // Entries whose name starts with "=" are the system's memory of each
        // drive's current folder, not variables anyone set.
        if (*entry != L'=') visit(win32::Narrow(entry));
    }
    ::FreeEnvironmentStringsW(block);
}

// The executable's path as the system loaded it, the drive letter in upper case.
const std::string& ExecutablePath() {
    static const std::string path = [] {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) return std::string();
            if (length < buffer.size()) {
                buffer.resize(length);
                break;
            }
            buffer.resize(buffer.size() * 2);
        }
        if (buffer.starts_with(L"\\\\?\\") && buffer.size() > 6 && buffer[5] == L':') buffer.erase(0, 4);
        std::string narrow = win32::Narrow(buffer);
        if (narrow.size() >= 2 && narrow[1] == ':' && narrow[0] >= 'a' && narrow[0] <= 'z')
            narrow[0] = static_cast<char>(narrow[0] - 'a' + 'A');
        return narrow;
    }();
    return path;
}

} // namespace environment_system

std::string AccountName() {
    std::wstring name(256, L'\0');
    DWORD length = static_cast<DWORD>(name.size());
    if (!::GetUserNameW(name.data(), &length) || length == 0) return {};
    name.resize(length - 1); // the count includes the closing NUL
    return win32::Narrow(name);
}

std::string ExeFolder() {
    const std::string& path = environment_system::ExecutablePath();
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return "C:\\";
    // A drive's root keeps its backslash ("C:\").
    return path.substr(0, slash == 2 && path[1] == ':' ? 3 : slash);
}

} // namespace platform

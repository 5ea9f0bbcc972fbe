#include "platform/environment.h"

#include "platform/path_rules.h"
#include "platform/windows/win32.h"

#include <vector>

namespace platform {
namespace {

// The entries as they stood when entry 1 was last asked for, in the ANSI code page, end
// to end in one string (see platform/linux/environment.cpp for why).
std::string snapshot;
std::vector<std::string_view> entries; // into snapshot
bool haveSnapshot = false;

void TakeSnapshot() {
    std::vector<std::string> texts;
    size_t length = 0;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            // Entries whose name starts with "=" are the system's memory of
            // each drive's current folder, not variables anyone set.
            if (*entry == L'=') continue;
            texts.push_back(win32::Narrow(entry));
            length += texts.back().size();
        }
        ::FreeEnvironmentStringsW(block);
    }
    snapshot.clear();
    snapshot.reserve(length); // no reallocation below: the views stay valid
    entries.clear();
    entries.reserve(texts.size());
    for (const std::string& text : texts) {
        const size_t start = snapshot.size();
        snapshot += text;
        entries.emplace_back(snapshot.data() + start, text.size());
    }
    haveSnapshot = true;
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

} // namespace

std::string_view EnvironmentEntry(int32_t n) {
    if (n == 1 || !haveSnapshot) TakeSnapshot();
    if (n < 1 || static_cast<size_t>(n) > entries.size()) return {};
    return entries[static_cast<size_t>(n - 1)];
}

std::string ExeFolder() {
    const std::string& path = ExecutablePath();
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return "C:\\";
    // A drive's root keeps its backslash ("C:\").
    return path.substr(0, slash == 2 && path[1] == ':' ? 3 : slash);
}

std::string ExeName() {
    std::string name(LastComponent(ExecutablePath()));
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace platform

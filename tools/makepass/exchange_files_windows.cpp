// The password program's system services on Windows, through Win32 alone
// (no C runtime file functions, whose text mode would change the bytes).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <string>

#include "tools/makepass/exchange_files.h"

namespace makepass {

namespace {

// The system's own words for the last Win32 error, with its number.
std::string LastErrorText() {
    const DWORD code = ::GetLastError();
    char* text = nullptr;
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words = length > 0 ? std::string(text, length) : std::string();
    ::LocalFree(text);
    while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ')) words.pop_back();
    return (words.empty() ? "error" : words) + " (Windows error " + std::to_string(code) + ")";
}

// The names handled here are plain ASCII, so each byte is one UTF-16 unit.
std::wstring Wide(std::string_view name) { return std::wstring(name.begin(), name.end()); }

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    bool Close() {
        if (!Valid()) return true;
        const bool closed = ::CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

bool WriteAll(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        const DWORD chunk = text.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(text.size());
        DWORD written = 0;
        if (!::WriteFile(file, text.data(), chunk, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

std::string HexOf(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0f];
    }
    return hex;
}

} // namespace

std::string ReadFileStart(std::string_view name, std::size_t limit, std::string& bytes) {
    // Shared every way: the program that made the file may remove it meanwhile.
    Handle file(::CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return LastErrorText();
    bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const std::size_t wanted = limit - got;
        DWORD n = 0;
        if (!::ReadFile(file.Get(), bytes.data() + got, wanted > MAXDWORD ? MAXDWORD : static_cast<DWORD>(wanted), &n,
                        nullptr)) {
            bytes.resize(got);
            return LastErrorText();
        }
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    return {};
}

std::string FillRandom(std::span<unsigned char> bytes) {
    const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status >= 0) return {};
    char text[48];
    std::snprintf(text, sizeof text, "BCryptGenRandom failed with status 0x%08lX", static_cast<unsigned long>(status));
    return text;
}

std::string PublishFile(std::string_view name, std::string_view content) {
    const std::string stem(name.substr(0, name.rfind('.')));
    // A fresh name made only by us (CREATE_NEW), as mkstemp does.
    std::wstring temp;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && created == INVALID_HANDLE_VALUE; ++attempt) {
        unsigned char random[6];
        if (auto error = FillRandom(random); !error.empty()) return error;
        temp = Wide(stem + "." + HexOf(random));
        created = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return LastErrorText();
    }
    if (created == INVALID_HANDLE_VALUE) return "no unused temporary name";
    Handle file(created);

    std::string error;
    if (!WriteAll(file.Get(), content) || !::FlushFileBuffers(file.Get())) error = LastErrorText();
    if (!file.Close() && error.empty()) error = LastErrorText();
    if (error.empty() &&
        !::MoveFileExW(temp.c_str(), Wide(name).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = LastErrorText();
    if (!error.empty()) ::DeleteFileW(temp.c_str());
    return error;
}

} // namespace makepass

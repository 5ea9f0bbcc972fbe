// What the Windows files of the platform layer share: text between the
// program's single bytes (the system's ANSI code page, as the FTP server's
// files and the browsers' forms hold it) and the system's UTF-16, the native form of a path, the
// catalogue numbers of Win32 errors, handles that close themselves, and the
// security descriptor of files open to their owner only.
//
// Only platform/windows/*.cpp include this header (it brings <windows.h>).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/errors.h"
#include "platform/std_io.h"

#include <string>
#include <string_view>

namespace platform::win32 {

// ANSI code page to UTF-16, as the system's "A" functions convert; text the
// code page cannot hold is ERR_BAD_FILE_NAME (it names no file).
std::wstring Wide(std::string_view text);
// UTF-16 to the ANSI code page (what it cannot hold becomes its default character).
std::string Narrow(std::wstring_view text);

// The path the system opens for a Windows path of the program: drive, colon,
// and the components joined by backslashes ("c:\morvanewww\morvaneWWW.ini"),
// checked and split as platform/path_rules.h says. Paths too long for the
// usual limit get the "\\?\" form.
std::wstring NativePath(std::string_view path);

// The folder of a native path ("c:\" for a file at a drive's root).
std::wstring FolderOf(const std::wstring& nativePath);

// The catalogue number of a Win32 error code; `fallback` for codes it has no entry for.
int32_t CatalogueNumberOf(DWORD error, int32_t fallback = ERR_PATH_FILE_ACCESS);
[[noreturn]] void RaiseError(DWORD error, int32_t fallback = ERR_PATH_FILE_ACCESS);
[[noreturn]] inline void RaiseLastError(int32_t fallback = ERR_PATH_FILE_ACCESS) { RaiseError(::GetLastError(), fallback); }

inline Handle HandleOf(HANDLE handle) { return static_cast<Handle>(reinterpret_cast<intptr_t>(handle)); }
inline HANDLE NativeOf(Handle handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

// An open handle (or none), closed when the object goes.
class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle == nullptr ? INVALID_HANDLE_VALUE : handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = other.Release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    HANDLE Release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void Reset() {
        if (Valid()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// Security attributes whose descriptor grants full access to the account
// running the program, SYSTEM and the Administrators only, in a protected
// list: nothing the folder would pass down. Not inheritable as a handle.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity();
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
    // Puts the same access list on an open file (opened with WRITE_DAC); the
    // system's error code, 0 when it went through.
    DWORD ApplyTo(HANDLE file) const;

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// Whether the file open as `file` (with READ_CONTROL) is owned by the account
// this program runs as (its user, or the owner its token gives new files).
bool OwnedByThisAccount(HANDLE file);

// Whether the native path names a folder.
bool IsFolder(const std::wstring& nativePath);

// Writes all bytes; false, with GetLastError telling why, when the handle fails.
bool WriteFully(HANDLE handle, const char* data, size_t count);

} // namespace platform::win32

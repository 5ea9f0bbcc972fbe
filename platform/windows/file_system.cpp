#include "platform/file_system.h"

#include "platform/windows/win32.h"

#include <limits>

namespace platform {
namespace {

// Wildcards would make the search below a pattern; no file has them in its name.
bool HasWildcard(std::string_view path) { return path.find_first_of("*?") != std::string_view::npos; }

} // namespace

std::string Dir(std::string_view path, int32_t attributes) {
    if (HasWildcard(path)) Raise(ERR_BAD_FILE_NAME);
    const std::wstring native = win32::NativePath(path);
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(native.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE) Raise(ERR_PATH_NOT_FOUND);
        return {};
    }
    ::FindClose(search);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & ATTR_DIRECTORY) == 0) return {};
    return win32::Narrow(found.cFileName);
}

void Kill(std::string_view path) {
    const std::wstring native = win32::NativePath(path);
    if (win32::IsFolder(native)) Raise(ERR_FILE_NOT_FOUND);
    if (!::DeleteFileW(native.c_str())) win32::RaiseLastError();
}

void MkDir(std::string_view path) {
    const std::wstring native = win32::NativePath(path);
    if (!::CreateDirectoryW(native.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS) Raise(ERR_PATH_FILE_ACCESS);
        win32::RaiseError(error);
    }
}

int32_t FileLen(std::string_view path) {
    const std::wstring native = win32::NativePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data)) win32::RaiseLastError();
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) Raise(ERR_OVERFLOW);
    return static_cast<int32_t>(size);
}

} // namespace platform

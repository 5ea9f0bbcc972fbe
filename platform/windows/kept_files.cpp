#include "platform/kept_files.h"

#include "platform/windows/win32.h"

namespace platform {

using win32::UniqueHandle;

void AppendDurably(std::string_view path, std::string_view bytes) {
    const std::wstring native = win32::NativePath(path);
    const UniqueHandle file(::CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED && win32::IsFolder(native)) Raise(ERR_PATH_FILE_ACCESS);
        win32::RaiseError(error);
    }
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK) Raise(ERR_PATH_FILE_ACCESS);
    // Appends are made under their writers' lock: the length before is this append's start.
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file.Get(), LARGE_INTEGER{}, &start, FILE_END)) win32::RaiseLastError(ERR_DEVICE_IO);
    if (!win32::WriteFully(file.Get(), bytes.data(), bytes.size()) || !::FlushFileBuffers(file.Get())) {
        const DWORD error = ::GetLastError();
        if (::SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN)) (void)::SetEndOfFile(file.Get());
        win32::RaiseError(error, ERR_DEVICE_IO);
    }
}

void LinkOrCopy(std::string_view existing, std::string_view newName) {
    const std::wstring source = win32::NativePath(existing);
    const std::wstring target = win32::NativePath(newName);
    if (::CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) return;
    const DWORD error = ::GetLastError();
    switch (error) {
    case ERROR_NOT_SUPPORTED:     // a file system without hard links (FAT)
    case ERROR_INVALID_FUNCTION:  // the same, as some file systems say it
    case ERROR_TOO_MANY_LINKS:    // the file has all the names it may have
    case ERROR_NOT_SAME_DEVICE: { // another volume
        if (win32::IsFolder(source)) Raise(ERR_PATH_FILE_ACCESS);
        // Fails, making nothing, when the new name is taken.
        if (::CopyFileW(source.c_str(), target.c_str(), TRUE)) return;
        win32::RaiseLastError(ERR_DEVICE_IO);
    }
    default:
        if (error == ERROR_ACCESS_DENIED && win32::IsFolder(source)) Raise(ERR_PATH_FILE_ACCESS);
        win32::RaiseError(error);
    }
}

void RenameReplacing(std::string_view from, std::string_view to) {
    const std::wstring source = win32::NativePath(from);
    const std::wstring target = win32::NativePath(to);
    if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        win32::RaiseLastError();
}

std::vector<std::string> FolderNames(std::string_view folder) {
    const std::wstring pattern = win32::NativePath(folder) + L"\\*";
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return {};
        win32::RaiseError(error, ERR_PATH_NOT_FOUND);
    }
    std::vector<std::string> names;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(win32::Narrow(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

} // namespace platform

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

namespace {

// The file at `path` itself, never what a link there leads to, opened with `access`.
UniqueHandle OpenNotFollowing(std::string_view path, DWORD access) {
    return UniqueHandle(::CreateFileW(win32::NativePath(path).c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Whether the open file is an ordinary file of this program's account.
bool IsOwnOrdinaryFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           win32::OwnedByThisAccount(file);
}

} // namespace

bool IsOwnFile(std::string_view path) {
    const UniqueHandle file = OpenNotFollowing(path, READ_CONTROL | FILE_READ_ATTRIBUTES);
    return file.Valid() && IsOwnOrdinaryFile(file.Get());
}

void MakePrivate(std::string_view path) {
    const UniqueHandle file = OpenNotFollowing(path, READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES);
    if (file.Valid() && IsOwnOrdinaryFile(file.Get())) (void)win32::OwnerOnlySecurity().ApplyTo(file.Get());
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

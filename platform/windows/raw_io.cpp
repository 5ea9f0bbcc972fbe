#include "platform/raw_io.h"

#include "platform/windows/temporaries.h"
#include "platform/windows/win32.h"

#include <optional>

namespace platform::raw_io {
namespace {

using win32::HandleOf;
using win32::NativeOf;

struct Opening {
    DWORD access;
    DWORD disposition;
    bool ownerOnly;
    bool temporary;
};

Opening OpeningFor(Access access) {
    switch (access) {
    case Access::ReadExisting: return {GENERIC_READ, OPEN_EXISTING, false, false};
    case Access::CreateOrEmpty: return {GENERIC_WRITE, CREATE_ALWAYS, false, false};
    case Access::CreateOrEmptyOwnerOnly: return {GENERIC_WRITE | WRITE_DAC, CREATE_ALWAYS, true, false};
    case Access::CreateNew: return {GENERIC_WRITE, CREATE_NEW, true, false};
    case Access::CreateNewTemporary: return {GENERIC_WRITE | DELETE, CREATE_NEW, true, true};
    case Access::CreateOrEmptyTemporary: return {GENERIC_WRITE | WRITE_DAC | DELETE, CREATE_ALWAYS, true, true};
    }
    return {GENERIC_READ, OPEN_EXISTING, false, false};
}

[[noreturn]] void RaiseOpenFailure(DWORD error, const std::wstring& native) {
    // A folder in the file's place is refused with "access denied"; the
    // catalogue names it as what it is.
    if (error == ERROR_ACCESS_DENIED && win32::IsFolder(native)) Raise(ERR_PATH_FILE_ACCESS);
    win32::RaiseError(error);
}

} // namespace

Handle InitialStdHandle(StdStream which) {
    DWORD number = 0;
    switch (which) {
    case StdStream::Input: number = STD_INPUT_HANDLE; break;
    case StdStream::Output: number = STD_OUTPUT_HANDLE; break;
    case StdStream::Error: number = STD_ERROR_HANDLE; break;
    }
    if (number == 0) return NoHandle;
    HANDLE handle = ::GetStdHandle(number);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE ? NoHandle : HandleOf(handle);
}

Transfer Read(Handle handle, char* buffer, size_t count) {
    if (handle == NoHandle) return {};
    const DWORD wanted = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
    DWORD got = 0;
    if (::ReadFile(NativeOf(handle), buffer, wanted, &got, nullptr)) return {got, 0};
    const DWORD error = ::GetLastError();
    // The writer of a pipe has closed its end: that is the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};
    return {0, win32::CatalogueNumberOf(error, ERR_DEVICE_IO)};
}

Transfer WriteAll(Handle handle, const char* data, size_t count) {
    if (handle == NoHandle) return {count, 0};
    if (win32::WriteFully(NativeOf(handle), data, count)) return {count, 0};
    return {0, win32::CatalogueNumberOf(::GetLastError(), ERR_DEVICE_IO)};
}

OpenedFile Open(std::string_view path, Access access) {
    const std::wstring native = win32::NativePath(path);
    const Opening opening = OpeningFor(access);
    std::optional<win32::OwnerOnlySecurity> security;
    if (opening.ownerOnly) security.emplace();
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (opening.temporary) flags |= FILE_FLAG_DELETE_ON_CLOSE;
    // Shared every way: the run's own temporary files are read back while
    // their delete-on-close handle is open, and a reader never keeps another
    // program from replacing a file.
    win32::UniqueHandle file(::CreateFileW(native.c_str(), opening.access,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           security ? security->Attributes() : nullptr, opening.disposition, flags,
                                           nullptr));
    if (!file.Valid()) RaiseOpenFailure(::GetLastError(), native);
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;

    OpenedFile opened;
    if (access == Access::ReadExisting) {
        LARGE_INTEGER size{};
        if (::GetFileType(file.Get()) == FILE_TYPE_DISK && ::GetFileSizeEx(file.Get(), &size)) opened.size = size.QuadPart;
        opened.handle = HandleOf(file.Release());
        return opened;
    }
    // An existing file keeps no wider rights than a new one gets (a new
    // one has them from its creation).
    if (existed && security) {
        if (const DWORD error = security->ApplyTo(file.Get()); error != 0) win32::RaiseError(error, ERR_PERMISSION_DENIED);
    }
    opened.handle = HandleOf(opening.temporary ? win32::KeepTemporary(native, std::move(file)) : file.Release());
    return opened;
}

int32_t Close(Handle handle) {
    if (handle == NoHandle) return 0;
    return ::CloseHandle(NativeOf(handle)) ? 0 : ERR_DEVICE_IO;
}

} // namespace platform::raw_io

#include "platform/native_files.h"

#include "platform/errors.h"
#include "platform/windows/win32.h"

namespace platform {

using win32::UniqueHandle;

// The system's own paths are the program's.
std::optional<std::string> ProgramPathOf(std::string_view nativePath) { return std::string(nativePath); }

std::string ReadNativeFile(std::string_view nativePath) {
    const UniqueHandle file(::CreateFileW(win32::Wide(nativePath).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) win32::RaiseLastError();
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) return bytes;
            win32::RaiseLastError(ERR_DEVICE_IO);
        }
        if (got == 0) return bytes;
        bytes.append(buffer, got);
    }
}

struct NativeOutput::File {
    UniqueHandle handle;
};

NativeOutput::NativeOutput(std::string_view nativePath)
    : file_(new File{UniqueHandle(::CreateFileW(win32::Wide(nativePath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))}) {
    if (!file_->handle.Valid()) win32::RaiseLastError();
}

NativeOutput::~NativeOutput() = default;

void NativeOutput::Write(std::string_view bytes) {
    if (!win32::WriteFully(file_->handle.Get(), bytes.data(), bytes.size())) win32::RaiseLastError(ERR_DEVICE_IO);
}

void NativeOutput::Close() {
    if (!::CloseHandle(file_->handle.Release())) win32::RaiseLastError(ERR_DEVICE_IO);
}

} // namespace platform

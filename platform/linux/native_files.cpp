#include "platform/native_files.h"

#include "platform/errors.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/drive_paths.h"
#include "platform/linux/errno_failures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

using linux_io::RaiseFromErrno;
using linux_io::UniqueDescriptor;

namespace {

bool IsDrivePath(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

} // namespace

std::optional<std::string> ProgramPathOf(std::string_view nativePath) {
    if (IsDrivePath(nativePath)) return std::string(nativePath);
    // Resolved, the folder of a file that does not exist yet included.
    std::string path(nativePath);
    std::string rest;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return std::nullopt;
        rest = path.substr(slash);
        resolved = ::realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
        if (resolved == nullptr) return std::nullopt;
    }
    std::string full = std::string(resolved) + rest;
    std::free(resolved);
    char* rootResolved = ::realpath(DrivesRoot().c_str(), nullptr);
    if (rootResolved == nullptr) return std::nullopt;
    const std::string root(rootResolved);
    std::free(rootResolved);
    // $root/x/... with a one-letter drive folder.
    if (!full.starts_with(root + "/") || full.size() < root.size() + 3) return std::nullopt;
    const char letter = full[root.size() + 1];
    if (!(letter >= 'a' && letter <= 'z') || (full.size() > root.size() + 2 && full[root.size() + 2] != '/'))
        return std::nullopt;
    std::string windows(1, static_cast<char>(letter - 'a' + 'A'));
    windows += ":\\";
    for (size_t n = root.size() + 3; n < full.size(); ++n) windows += full[n] == '/' ? '\\' : full[n];
    return windows;
}

std::string ReadNativeFile(std::string_view nativePath) {
    const UniqueDescriptor file(::open(std::string(nativePath).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) RaiseFromErrno(errno);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) RaiseFromErrno(errno);
    if (S_ISDIR(info.st_mode)) Raise(ERR_PATH_FILE_ACCESS);
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseFromErrno(errno);
        }
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

struct NativeOutput::File {
    UniqueDescriptor descriptor;
};

NativeOutput::NativeOutput(std::string_view nativePath)
    : file_(new File{UniqueDescriptor(::open(std::string(nativePath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666))}) {
    if (file_->descriptor.Get() < 0) RaiseFromErrno(errno);
}

NativeOutput::~NativeOutput() = default;

void NativeOutput::Write(std::string_view bytes) {
    if (!linux_io::WriteFully(file_->descriptor.Get(), bytes.data(), bytes.size())) RaiseFromErrno(errno, ERR_DEVICE_IO);
}

void NativeOutput::Close() {
    if (!file_->descriptor.Close()) RaiseFromErrno(errno, ERR_DEVICE_IO);
}

} // namespace platform

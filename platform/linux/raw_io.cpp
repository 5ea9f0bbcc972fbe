#include "platform/raw_io.h"

#include "platform/errors.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/drive_paths.h"
#include "platform/linux/errno_failures.h"
#include "platform/linux/folder_listing.h"
#include "platform/linux/termination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace linux_io {

bool WriteFully(int descriptor, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(descriptor, data, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace linux_io

namespace raw_io {
namespace {

using linux_io::DescriptorOf;
using linux_io::HandleOf;

struct Opening {
    int flags;
    mode_t mode;
};

Opening OpeningFor(Access access) {
    switch (access) {
    case Access::ReadExisting: return {O_RDONLY, 0};
    case Access::CreateOrEmpty: return {O_WRONLY | O_CREAT | O_TRUNC, 0666};
    case Access::CreateOrEmptyOwnerOnly:
    case Access::CreateOrEmptyTemporary: return {O_WRONLY | O_CREAT | O_TRUNC, 0600};
    case Access::CreateNew:
    case Access::CreateNewTemporary: return {O_WRONLY | O_CREAT | O_EXCL, 0600};
    }
    return {O_RDONLY, 0};
}

// Opens the mapped path; raises as Open promises.
OpenedFile OpenMapped(const std::string& linuxPath, Access access) {
    const Opening opening = OpeningFor(access);
    const int flags = opening.flags | O_CLOEXEC;
    const int fd = (flags & O_CREAT) != 0 ? folder_listing::OpenCreating(linuxPath, flags, opening.mode)
                                          : ::open(linuxPath.c_str(), flags);
    if (fd < 0) {
        if (errno == EISDIR) Raise(ERR_PATH_FILE_ACCESS);
        linux_io::RaiseFromErrno(errno);
    }
    OpenedFile opened{HandleOf(fd), -1};
    if (access == Access::ReadExisting) {
        // Linux opens a folder for reading (for writing it answers EISDIR, seen
        // above); Windows refuses it.
        struct stat info {};
        if (::fstat(fd, &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                ::close(fd);
                Raise(ERR_PATH_FILE_ACCESS);
            }
            if (S_ISREG(info.st_mode)) opened.size = info.st_size;
        }
        return opened;
    }
    // An existing file keeps no wider rights than a new one gets.
    if (access == Access::CreateOrEmptyOwnerOnly || access == Access::CreateOrEmptyTemporary) ::fchmod(fd, 0600);
    return opened;
}

} // namespace

Handle InitialStdHandle(StdStream which) {
    switch (which) {
    case StdStream::Input: return HandleOf(STDIN_FILENO);
    case StdStream::Output: return HandleOf(STDOUT_FILENO);
    case StdStream::Error: return HandleOf(STDERR_FILENO);
    }
    return NoHandle;
}

Transfer Read(Handle handle, char* buffer, size_t count) {
    for (;;) {
        const ssize_t got = ::read(DescriptorOf(handle), buffer, count);
        if (got >= 0) return {static_cast<size_t>(got), 0};
        if (errno != EINTR) return {0, linux_io::CatalogueNumberOf(errno, ERR_DEVICE_IO)};
    }
}

Transfer WriteAll(Handle handle, const char* data, size_t count) {
    if (linux_io::WriteFully(DescriptorOf(handle), data, count)) return {count, 0};
    return {0, linux_io::CatalogueNumberOf(errno, ERR_DEVICE_IO)};
}

OpenedFile Open(std::string_view path, Access access) {
    const std::string linuxPath = MapPath(path);
    if (access != Access::CreateNewTemporary && access != Access::CreateOrEmptyTemporary)
        return OpenMapped(linuxPath, access);
    // Made and registered in one step for the termination handler.
    const TerminationHeld held;
    const OpenedFile opened = OpenMapped(linuxPath, access);
    RemoveOnTermination(path, linuxPath);
    return opened;
}

int32_t Close(Handle handle) {
    if (::close(DescriptorOf(handle)) == 0) return 0;
    return linux_io::CatalogueNumberOf(errno, ERR_DEVICE_IO);
}

} // namespace raw_io
} // namespace platform

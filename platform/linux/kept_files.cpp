#include "platform/kept_files.h"

#include "platform/errors.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/drive_paths.h"
#include "platform/linux/errno_failures.h"
#include "platform/linux/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace platform {

using linux_io::RaiseFromErrno;
using linux_io::UniqueDescriptor;

namespace {

// Copies the bytes of `source` into the new file `target`, which gets the
// source's mode; removes the new file again when the copy fails.
void CopyInto(const std::string& source, const std::string& target) {
    const UniqueDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.Get() < 0) RaiseFromErrno(errno);
    struct stat info {};
    if (::fstat(in.Get(), &info) != 0) RaiseFromErrno(errno);
    if (!S_ISREG(info.st_mode)) Raise(ERR_PATH_FILE_ACCESS);
    UniqueDescriptor out(folder_listing::OpenCreating(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.Get() < 0) RaiseFromErrno(errno);
    const auto fail = [&](int error) {
        out.Reset();
        (void)folder_listing::Unlink(target);
        RaiseFromErrno(error, ERR_DEVICE_IO);
    };
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (got == 0) break;
        if (!linux_io::WriteFully(out.Get(), buffer, static_cast<size_t>(got))) fail(errno);
    }
    if (::fchmod(out.Get(), info.st_mode & 0777) != 0 || ::fsync(out.Get()) != 0) fail(errno);
    if (!out.Close()) fail(errno);
}

} // namespace

void AppendDurably(std::string_view path, std::string_view bytes) {
    const std::string linuxPath = MapPath(path);
    const UniqueDescriptor file(
        folder_listing::OpenCreating(linuxPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0640));
    if (file.Get() < 0) RaiseFromErrno(errno);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) RaiseFromErrno(errno);
    if (!S_ISREG(info.st_mode)) Raise(ERR_PATH_FILE_ACCESS);
    if (!linux_io::WriteFully(file.Get(), bytes.data(), bytes.size()) || ::fsync(file.Get()) != 0) {
        const int error = errno;
        // Appends are made under their writers' lock: the length before is this append's start.
        (void)::ftruncate(file.Get(), info.st_size);
        RaiseFromErrno(error, ERR_DEVICE_IO);
    }
}

void LinkOrCopy(std::string_view existing, std::string_view newName) {
    const std::string source = MapPath(existing);
    const std::string target = MapPath(newName);
    if (folder_listing::LinkFollowing(source, target) == 0) return;
    switch (errno) {
    case EPERM:  // a file system without hard links (FAT), or links to others' files refused
    case EMLINK: // the file has all the names it may have
    case EXDEV:  // another file system
    case ENOTSUP:
        CopyInto(source, target);
        return;
    default: RaiseFromErrno(errno);
    }
}

void RenameReplacing(std::string_view from, std::string_view to) {
    if (folder_listing::Rename(MapPath(from), MapPath(to)) != 0) RaiseFromErrno(errno);
}

std::vector<std::string> FolderNames(std::string_view folder) {
    const std::string linuxPath = MapPath(folder);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(linuxPath.c_str()), ::closedir);
    if (!dir) RaiseFromErrno(errno, ERR_PATH_NOT_FOUND);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

} // namespace platform

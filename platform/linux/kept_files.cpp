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

bool IsOwnFile(std::string_view path) {
    struct stat info {};
    return ::lstat(MapPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

void MakePrivate(std::string_view path) {
    // Changed through a descriptor of the file itself: a name swapped for a
    // link meanwhile is not followed.
    const UniqueDescriptor file(::open(MapPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return;
    if ((info.st_mode & 0177) != 0) (void)::fchmod(file.Get(), info.st_mode & 0600);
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

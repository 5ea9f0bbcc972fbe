#include "platform/file_system.h"

#include "platform/errors.h"
#include "platform/linux/drive_paths.h"
#include "platform/linux/errno_failures.h"
#include "platform/linux/folder_listing.h"
#include "platform/path_rules.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>

namespace platform {

using linux_io::RaiseFromErrno;

std::string Dir(std::string_view path, int32_t attributes) {
    const std::string linuxPath = MapPath(path);
    struct stat info {};
    if (::stat(linuxPath.c_str(), &info) != 0) return {};
    if (S_ISDIR(info.st_mode) && (attributes & ATTR_DIRECTORY) == 0) return {};
    return std::string(LastComponent(linuxPath));
}

void Kill(std::string_view path) {
    const std::string linuxPath = MapPath(path);
    struct stat info {};
    if (::stat(linuxPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) Raise(ERR_FILE_NOT_FOUND);
    if (folder_listing::Unlink(linuxPath) != 0) RaiseFromErrno(errno);
}

void MkDir(std::string_view path) {
    const std::string linuxPath = MapPath(path);
    if (folder_listing::MakeFolder(linuxPath, 0777) != 0) {
        if (errno == EEXIST) Raise(ERR_PATH_FILE_ACCESS);
        RaiseFromErrno(errno);
    }
}

int32_t FileLen(std::string_view path) {
    const std::string linuxPath = MapPath(path);
    struct stat info {};
    if (::stat(linuxPath.c_str(), &info) != 0) RaiseFromErrno(errno);
    if (info.st_size > std::numeric_limits<int32_t>::max()) Raise(ERR_OVERFLOW);
    return static_cast<int32_t>(info.st_size);
}

} // namespace platform

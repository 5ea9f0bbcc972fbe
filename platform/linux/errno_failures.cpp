#include "platform/linux/errno_failures.h"

#include <cerrno>

namespace platform::linux_io {

int32_t CatalogueNumberOf(int errnoValue, int32_t fallback) {
    switch (errnoValue) {
    case ENOENT: return ERR_FILE_NOT_FOUND;
    case ENOTDIR: return ERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERR_PERMISSION_DENIED;
    case EEXIST: return ERR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERR_TOO_MANY_FILES;
    case EIO: return ERR_DEVICE_IO;
    case ENOMEM: return ERR_OUT_OF_MEMORY;
    case ENAMETOOLONG: return ERR_BAD_FILE_NAME;
    default: return fallback;
    }
}

void RaiseFromErrno(int errnoValue, int32_t fallback) { Raise(CatalogueNumberOf(errnoValue, fallback)); }

} // namespace platform::linux_io

#include "platform/errors.h"

#include <cerrno>

namespace platform {

std::string_view ErrorDescription(int32_t number) {
    switch (number) {
    case ERR_INVALID_ARGUMENT: return "Invalid procedure call or argument";
    case ERR_OVERFLOW: return "Overflow";
    case ERR_OUT_OF_MEMORY: return "Out of memory";
    case ERR_TYPE_MISMATCH: return "Type mismatch";
    case ERR_BAD_FILE_NAME: return "Bad file name or number";
    case ERR_FILE_NOT_FOUND: return "File not found";
    case ERR_FILE_ALREADY_OPEN: return "File already open";
    case ERR_DEVICE_IO: return "Device I/O error";
    case ERR_FILE_EXISTS: return "File already exists";
    case ERR_DISK_FULL: return "Disk full";
    case ERR_INPUT_PAST_END: return "Input past end of file";
    case ERR_TOO_MANY_FILES: return "Too many files";
    case ERR_PERMISSION_DENIED: return "Permission denied";
    case ERR_PATH_FILE_ACCESS: return "Path/File access error";
    case ERR_PATH_NOT_FOUND: return "Path not found";
    default: return "Application-defined or object-defined error";
    }
}

void Raise(int32_t number) { throw Failure(number); }

void RaiseFromErrno(int errnoValue, int32_t fallback) {
    switch (errnoValue) {
    case ENOENT: Raise(ERR_FILE_NOT_FOUND);
    case ENOTDIR: Raise(ERR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS: Raise(ERR_PERMISSION_DENIED);
    case EEXIST: Raise(ERR_FILE_EXISTS);
    case ENOSPC:
    case EDQUOT: Raise(ERR_DISK_FULL);
    case EMFILE:
    case ENFILE: Raise(ERR_TOO_MANY_FILES);
    case EIO: Raise(ERR_DEVICE_IO);
    case ENOMEM: Raise(ERR_OUT_OF_MEMORY);
    case ENAMETOOLONG: Raise(ERR_BAD_FILE_NAME);
    default: Raise(fallback);
    }
}

} // namespace platform

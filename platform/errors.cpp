#include "platform/errors.h"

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

} // namespace platform

// Run-time failures: every failure carries a number and a description.
//
// The numbers and texts form one catalogue, kept here, so that an error page
// always names a failure the same way whichever routine met it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum ErrorNumber : int32_t {
    ERR_INVALID_ARGUMENT = 5,   // "Invalid procedure call or argument"
    ERR_OVERFLOW = 6,           // "Overflow"
    ERR_OUT_OF_MEMORY = 7,      // "Out of memory"
    ERR_TYPE_MISMATCH = 13,     // "Type mismatch" (a text that is no number)
    ERR_BAD_FILE_NAME = 52,     // "Bad file name or number"
    ERR_FILE_NOT_FOUND = 53,    // "File not found"
    ERR_FILE_ALREADY_OPEN = 55, // "File already open"
    ERR_DEVICE_IO = 57,         // "Device I/O error"
    ERR_FILE_EXISTS = 58,       // "File already exists"
    ERR_DISK_FULL = 61,         // "Disk full"
    ERR_INPUT_PAST_END = 62,    // "Input past end of file"
    ERR_TOO_MANY_FILES = 67,    // "Too many files"
    ERR_PERMISSION_DENIED = 70, // "Permission denied"
    ERR_PATH_FILE_ACCESS = 75,  // "Path/File access error"
    ERR_PATH_NOT_FOUND = 76,    // "Path not found"
};

// The catalogue's text for a number; numbers outside it read "Application-defined or object-defined error".
std::string_view ErrorDescription(int32_t number);

// What is thrown when a platform or run-time step fails.
struct Failure {
    int32_t number;
    std::string description;

    explicit Failure(int32_t n) : number(n), description(ErrorDescription(n)) {}
    Failure(int32_t n, std::string text) : number(n), description(std::move(text)) {}
};

[[noreturn]] void Raise(int32_t number);

} // namespace platform

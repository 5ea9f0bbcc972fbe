// Whole-file operations: the existence test, delete, make folder, file length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int32_t ATTR_NORMAL = 0;
constexpr int32_t ATTR_DIRECTORY = 16;

// The name of the file (or, with ATTR_DIRECTORY, also the folder) at `path`
// as stored on disk, or "" when there is none. A missing parent folder is
// ERR_PATH_NOT_FOUND.
std::string Dir(std::string_view path, int32_t attributes = ATTR_NORMAL);

// Deletes a file; ERR_FILE_NOT_FOUND when there is none.
void Kill(std::string_view path);

// Makes one folder; ERR_PATH_FILE_ACCESS when it exists already.
void MkDir(std::string_view path);

// The length in bytes; ERR_FILE_NOT_FOUND when there is no such file, ERR_OVERFLOW past 2 GiB.
int32_t FileLen(std::string_view path);

} // namespace platform

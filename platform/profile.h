// INI "profile" files, read and written one key at a time.
//
// Files are named by Windows paths (platform/path_rules.h). A write
// changes only the lines it must, goes through a temporary file that replaces
// the old one in one step, and holds an exclusive lock from reading the file
// to replacing it, so that a reader sees the old file or the new one and
// concurrent writers do not lose each other's changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The value of `key` in `section`, at most size - 1 characters of it; `defaultValue` when the file,
// section or key is missing. Never creates a file.
std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    int32_t size, std::string_view file);

// Writes one key; false (and nothing written) when the write is refused or fails.
bool WritePrivateProfileStringA(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view file);

using ProfileKeys = std::vector<std::pair<std::string, std::string>>;

// Writes several keys of one section under one lock and one replacement: all of them land, or none.
// Raises a Failure (ERR_INVALID_ARGUMENT for a refused name or value, else the file system's) on failure.
void WriteProfileKeys(std::string_view section, const ProfileKeys& keys, std::string_view file);

} // namespace platform

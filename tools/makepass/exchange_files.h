// What the password program needs from the operating system: the start of a
// file, random bytes for the salt, and a file replaced in one step. Each
// system has its own implementation (exchange_files_posix.cpp,
// exchange_files_windows.cpp); the build picks one. Names are plain ASCII
// names in the current folder. Each function returns an empty string on
// success, else what failed in words.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace makepass {

// Reads the first `limit` bytes of the file (fewer when it is shorter).
std::string ReadFileStart(std::string_view name, std::size_t limit, std::string& bytes);

// Fills `bytes` (at most 256) from the system's random number generator.
std::string FillRandom(std::span<unsigned char> bytes);

// Writes `content` to a new temporary file beside `name`, flushes it to the
// disk and puts it in place of `name` in one step, so that a reader sees
// either no file or the whole content. The temporary file is gone on failure.
std::string PublishFile(std::string_view name, std::string_view content);

} // namespace makepass

// Profile files saved by Windows editors as UTF-16LE (they start with the
// byte-order mark FF FE, Notepad's "Unicode"): read through their text in the
// ANSI code page (platform/code_page.h) by the same rules as any other file;
// every write to one is refused (ERR_PATH_FILE_ACCESS). A file starting with
// the UTF-8 byte-order mark is read and written as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace profile {

// True when `bytes` start with the UTF-16LE byte-order mark FF FE.
bool IsUtf16Le(std::string_view bytes);

// The bytes a file's lines are read from: a UTF-16LE file's text in the ANSI
// code page, the bytes of any other file as they are.
std::string Readable(std::string bytes);

// The lines of the file at the Windows path `file` when it is a UTF-16LE
// file, converted and split as the slot reading splits lines (CR LF, a lone
// LF, a lone CR); nothing for a missing file.
std::vector<std::string> Utf16FileLines(std::string_view file);

} // namespace profile

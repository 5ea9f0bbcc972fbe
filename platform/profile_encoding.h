// Profile files saved by Windows editors as UTF-16LE (they start with the
// byte-order mark FF FE, Notepad's "Unicode").
//
// Such a file is read as the system's profile functions read it: its text is
// converted to the ANSI code page (each system converts in
// platform/<system>/profile_encoding.cpp) and then read by the same rules as
// any other file. Such files are small, so they are read whole and converted
// at once. A write to one is refused: our writes splice single-byte lines
// into the file's own bytes, which would leave a mix no editor reads.
//
// A file starting with the UTF-8 byte-order mark is read and written as it is
// (the readers skip the mark; a write keeps it in place).
#pragma once

#include "platform/profile_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::profile_encoding {

// True when `bytes` start with the UTF-16LE byte-order mark FF FE.
bool IsUtf16Le(std::string_view bytes);

// The system's service: UTF-16LE text (no mark) in the ANSI code page, a
// character the code page cannot hold as '?'. A last odd byte is left out.
std::string AnsiFromUtf16Le(std::string_view units);

// The bytes a profile file's lines are read from: a UTF-16LE file's text in
// the ANSI code page, the bytes of any other file as they are.
std::string Readable(std::string bytes);

// The same for a file read in blocks: a UTF-16LE file is read whole and its
// converted text handed over; any other file's blocks come as they are.
profile_store::BlockReader Readable(profile_store::BlockReader reader);

// Raises ERR_PATH_FILE_ACCESS when the file the store names `name` is a
// UTF-16LE file; nothing when it is any other file or missing.
void RefuseWrite(const std::string& name);

// The lines of the file at the Windows path `file` when it is a UTF-16LE
// file, converted and split as the slot reading splits lines (CR LF, a lone
// LF, a lone CR); nothing for a missing file.
std::vector<std::string> Utf16FileLines(std::string_view file);

} // namespace platform::profile_encoding

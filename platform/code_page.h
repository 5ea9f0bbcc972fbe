// Text between the system's UTF-16 and the single-byte ANSI code page that
// the FTP server's files and the forms hold (WINDOWS-1252 on Linux, through
// iconv; the system's own code page on Windows).
#pragma once

#include <string>
#include <string_view>

namespace platform::code_page {

// UTF-16LE text (no byte-order mark) in the ANSI code page, a character the
// code page cannot hold as '?'. A last odd byte is left out.
std::string AnsiFromUtf16Le(std::string_view units);

} // namespace platform::code_page

// Text between the system's UTF-16 and the single-byte ANSI code page that
// the FTP server's files and the forms hold (WINDOWS-1252 on Linux, through
// iconv; the system's own code page on Windows).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::code_page {

// UTF-16LE text (no byte-order mark) in the ANSI code page, a character the
// code page cannot hold as '?'. A last odd byte is left out.
std::string AnsiFromUtf16Le(std::string_view units);

// Text in the ANSI code page as UTF-8, every byte kept (a byte the code page
// leaves undefined becomes the control character of its number).
std::string Utf8FromAnsi(std::string_view ansi);

// UTF-8 text in the ANSI code page, exactly, as Utf8FromAnsi gives it back;
// nullopt when a character cannot be held there, or the text is no UTF-8:
// `unheld` (when given) then gets that character's UTF-8 bytes (or the bytes
// that are no UTF-8).
std::optional<std::string> AnsiFromUtf8(std::string_view utf8, std::string* unheld = nullptr);

// The ANSI code page's name for people: "Windows-1252" on Linux; on Windows
// "Windows-" and the system's code page number (GetACP).
std::string Name();

} // namespace platform::code_page

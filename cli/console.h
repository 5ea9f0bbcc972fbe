// What the command line reads and writes: standard input, output and error
// (bytes as they are, on every system), and text between the account file's
// code page and UTF-8 when the command asks for UTF-8.
#pragma once

#include "accounts/change.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Whether text the command reads and writes is UTF-8 (--encoding utf-8)
// rather than the account file's own code page.
void UseUtf8(bool utf8);
bool UsesUtf8();

void Out(std::string_view bytes);
void Error(std::string_view bytes);

// Text of the account file as the command writes it: converted to UTF-8 when asked.
std::string Shown(std::string_view stored);

// Text the command was given, as the account file holds it: from UTF-8 when
// asked. Raises a Failure (ERR_INVALID_ARGUMENT) naming `what` and the
// character the code page cannot hold.
std::string Stored(std::string_view given, std::string_view what);

// The first line of standard input, without its line break; raises a Failure
// (ERR_INVALID_ARGUMENT) past 64 KiB.
std::string ReadInputLine();

// "a, b, c".
std::string Joined(const std::vector<std::string>& items);

// "ACTION ACCOUNT: KEY, KEY" and a line break, as the audit log names a change.
void PrintChange(const accounts::AccountChange& change);

} // namespace cli

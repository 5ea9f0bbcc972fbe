// A new account made like another takes its values, but the folders named
// after the other account are the new one's own: D:\ftp\carol becomes
// D:\ftp\dave. The add form shows the values so renamed, to be checked and
// edited before the account is added.
#pragma once

#include <string>
#include <string_view>

namespace accounts {

// `value` with every path component equal to `from` (without regard to the
// case of A-Z) replaced by `to`. Only a value that looks like a path (holds
// a backslash or a slash) is changed, and only whole components: the text
// between the value's start or a backslash or slash, and the next backslash,
// slash, comma or the end. Nothing after the first comma is changed: an
// Access value's rights follow it ("D:\ftp\carol,RWMLCD").
std::string RenameFolders(std::string_view value, std::string_view from, std::string_view to);

} // namespace accounts

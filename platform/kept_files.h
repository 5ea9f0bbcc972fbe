// Files that keep a record beside others: a log that only grows by whole
// appended lines, renames that replace, the names in a folder and whose files
// they are (to prune what is kept), and files made private to this program.
// Paths are Windows paths, mapped as platform/paths.h says; every failure
// raises a Failure from the catalogue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Appends `bytes` to the file at `path` in one write, creating the file
// (readable and writable by its owner, readable by its group) when it is
// missing, and returns once they have reached the disk. On failure the file is
// cut back to the length it had, so that no partial record stays.
void AppendDurably(std::string_view path, std::string_view bytes);

// Whether `path` names an ordinary file (a link is not followed) that
// belongs to the account this program runs as: one it made itself.
bool IsOwnFile(std::string_view path);

// Makes the file at `path` readable and writable by the account this program
// runs as alone (on Linux mode 0600 at most; on Windows the account, SYSTEM
// and the Administrators), when it is that account's own ordinary file (a
// link is not followed); anything else, or a file that cannot be changed, is
// left as it is.
void MakePrivate(std::string_view path);

// Renames the file at `from` to `to` in one step, replacing a file of that name.
void RenameReplacing(std::string_view from, std::string_view to);

// The names of the entries of the folder at `folder`, in no particular order
// ("." and ".." left out).
std::vector<std::string> FolderNames(std::string_view folder);

} // namespace platform

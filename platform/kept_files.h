// Files that keep a record beside others: a log that only grows by whole
// appended lines, second names for a file about to be replaced (backups),
// renames that replace, and the names in a folder (to prune what is kept).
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

// Gives the file at `existing` (a link there is followed) the further name
// `newName`: a hard link where the file system allows one, so that no byte is
// copied; otherwise a new file with the same bytes and mode. ERR_FILE_EXISTS,
// and nothing made, when `newName` is taken; ERR_FILE_NOT_FOUND when there is
// no file at `existing`.
void LinkOrCopy(std::string_view existing, std::string_view newName);

// Renames the file at `from` to `to` in one step, replacing a file of that name.
void RenameReplacing(std::string_view from, std::string_view to);

// The names of the entries of the folder at `folder`, in no particular order
// ("." and ".." left out).
std::vector<std::string> FolderNames(std::string_view folder);

} // namespace platform

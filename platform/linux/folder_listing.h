// MapPath's memory of the folder it searched last: the names in it, folded to
// lower case, so that a run making thousands of files in one folder (uploads)
// reads that folder once instead of once for every file.
//
// The memory is thrown away when the folder's modification time changes, which
// catches what other processes do. It cannot catch this process's own changes:
// two changes within one tick of the file system's clock leave the time as it
// was. So every entry this process makes or removes in a folder under the
// drives goes through the calls below, which keep the memory true; a plain
// open(O_CREAT), mkdir, unlink or rename on such a path would leave MapPath
// answering from a listing that lacks a new name, or still holds a gone one.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform::folder_listing {

// The entry of `folder` that matches `name` regardless of ASCII case, as it is
// spelt on disk, or "" when none does.
std::string FindIgnoringCase(const std::string& folder, std::string_view name);

// The system calls of the same names, each telling the memory what it changed.
// They answer as the calls do (-1 with errno on failure).
int OpenCreating(const std::string& path, int flags, mode_t mode); // flags include O_CREAT
int MakeFolder(const std::string& path, mode_t mode);
int Unlink(const std::string& path);
int Rename(const std::string& from, const std::string& to);
// linkat with AT_SYMLINK_FOLLOW: a link at `existing` is followed, so that the
// new name is the file's, not the link's.
int LinkFollowing(const std::string& existing, const std::string& newName);

} // namespace platform::folder_listing

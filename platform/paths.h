// Windows paths onto the Linux folder tree.
//
// Drive X: is the folder $MORVANE_ROOT/x. Backslash and slash both separate
// components, components match what is on disk without regard to ASCII case,
// and "." or ".." components are refused, so no path leaves its drive.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The folder that holds the drive folders: $MORVANE_ROOT, or the default fixed at build time.
std::string DrivesRoot();

// The Linux path for a Windows path. The drive's folder and every component
// but the last must exist as folders (else ERR_PATH_NOT_FOUND); the last keeps the spelling given when
// nothing on disk matches it. A path that is empty or holds a NUL byte is
// ERR_BAD_FILE_NAME.
std::string MapPath(std::string_view windowsPath);

// Tell MapPath of an entry this process has just created or removed (through
// the path MapPath gave), so that it keeps its listing of that folder instead
// of reading the folder again: making n files in one folder then costs n
// look-ups, not n readings of a growing folder.
void NoteCreated(const std::string& linuxPath);
void NoteRemoved(const std::string& linuxPath);

// The Windows form of an absolute Linux path free of links (such as the
// executable's own path): X:\rest for a path under the drive folder
// $MORVANE_ROOT/x (the root as written or resolved), otherwise C: followed by
// the path with every "/" turned into "\".
std::string WindowsFormOf(std::string_view linuxPath);

// The last component of a Windows or Linux path.
std::string_view LastComponent(std::string_view path);

} // namespace platform

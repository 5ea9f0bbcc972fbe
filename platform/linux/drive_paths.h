// Windows paths onto the Linux folder tree: the emulated drives.
//
// Drive X: is the folder $MORVANE_ROOT/x. Paths follow platform/path_rules.h;
// components match what is on disk without regard to ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The folder that holds the drive folders: $MORVANE_ROOT, or the default fixed at build time.
std::string DrivesRoot();

// The Linux path for a Windows path. The drive's folder and every component
// but the last must exist as folders (else ERR_PATH_NOT_FOUND); the last keeps the spelling given when
// nothing on disk matches it. A path the rules refuse fails as SplitWindowsPath says.
std::string MapPath(std::string_view windowsPath);

// The Windows form of an absolute Linux path free of links (such as the
// executable's own path): X:\rest for a path under the drive folder
// $MORVANE_ROOT/x (the root as written or resolved), otherwise C: followed by
// the path with every "/" turned into "\".
std::string WindowsFormOf(std::string_view linuxPath);

} // namespace platform

// The rules for the Windows paths the program names its files by, the same
// on every system: "C:\morvanewww\morvaneWWW.ini", "\morvane.ini" (drive C),
// "D:/ftp/morvane.ini".
#pragma once

#include <string_view>
#include <vector>

namespace platform {

struct WindowsPath {
    char drive = 'c';                           // lower case
    std::vector<std::string_view> components;   // into the text split, none empty
};

// Splits `path` into its drive (C when it names none) and its components,
// separated by backslashes or slashes, empty ones skipped. A path that is
// empty, holds a NUL byte or starts with a drive that is no letter is
// ERR_BAD_FILE_NAME; a "." or ".." component is ERR_PATH_NOT_FOUND, so that
// no path leaves its drive.
WindowsPath SplitWindowsPath(std::string_view path);

// The last component of a path, whichever of backslash and slash separates it.
std::string_view LastComponent(std::string_view path);

} // namespace platform

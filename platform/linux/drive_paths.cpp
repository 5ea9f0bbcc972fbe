#include "platform/linux/drive_paths.h"

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/linux/folder_listing.h"
#include "platform/path_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#ifndef MORVANE_DEFAULT_ROOT
#define MORVANE_DEFAULT_ROOT "/var/lib/morvanewww"
#endif

namespace platform {
namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// X:\rest when `linuxPath` is $root/x or $root/x/rest.
std::optional<std::string> DriveForm(std::string_view root, std::string_view linuxPath) {
    if (linuxPath.size() < root.size() + 2 || linuxPath.substr(0, root.size()) != root ||
        linuxPath[root.size()] != '/' || (linuxPath.size() != root.size() + 2 && linuxPath[root.size() + 2] != '/'))
        return std::nullopt;
    const char letter = linuxPath[root.size() + 1];
    if (letter < 'a' || letter > 'z') return std::nullopt;
    std::string result(1, static_cast<char>(letter - 'a' + 'A'));
    result += ":\\";
    for (char c : linuxPath.substr(std::min(linuxPath.size(), root.size() + 3))) result += c == '/' ? '\\' : c;
    return result;
}

} // namespace

std::string DrivesRoot() {
    const char* root = std::getenv("MORVANE_ROOT");
    std::string result = (root != nullptr && *root != '\0') ? root : MORVANE_DEFAULT_ROOT;
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string MapPath(std::string_view windowsPath) {
    const WindowsPath split = SplitWindowsPath(windowsPath);
    const std::vector<std::string_view>& components = split.components;

    std::string path = DrivesRoot();
    // Room for the whole result ("/x", then each component after a "/"): a
    // name found on disk is as long as the name given.
    path.reserve(path.size() + 3 + windowsPath.size());
    path += '/';
    path += split.drive;
    // A drive without its folder is a missing folder like any other. Walking
    // through a folder of the drive finds that out by itself.
    if (components.size() < 2 && !IsFolder(path)) Raise(ERR_PATH_NOT_FOUND);
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string_view component = components[i];
        const bool last = i + 1 == components.size();
        const size_t parentLength = path.size();
        path += '/';
        path += component;
        // The common case, a folder spelt as on disk, costs a single stat.
        if (!last && IsFolder(path)) continue;
        if (!Exists(path)) {
            path.resize(parentLength);
            const std::string onDisk = folder_listing::FindIgnoringCase(path, component);
            if (onDisk.empty() && !last) Raise(ERR_PATH_NOT_FOUND);
            path += '/';
            path += onDisk.empty() ? component : std::string_view(onDisk);
        }
        if (!last && !IsFolder(path)) Raise(ERR_PATH_NOT_FOUND);
    }
    return path;
}

std::string WindowsFormOf(std::string_view linuxPath) {
    // A path free of links can only lie under the root as written when that
    // root is free of links too; only a root that does not match is resolved.
    const std::string root = DrivesRoot();
    if (std::optional<std::string> form = DriveForm(root, linuxPath)) return *std::move(form);
    if (char resolved[PATH_MAX]; ::realpath(root.c_str(), resolved) != nullptr && root != resolved)
        if (std::optional<std::string> form = DriveForm(resolved, linuxPath)) return *std::move(form);
    std::string result = "C:";
    for (char c : linuxPath) result += c == '/' ? '\\' : c;
    return result;
}

} // namespace platform

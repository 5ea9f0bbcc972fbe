#include "platform/paths.h"

#include "platform/ascii.h"
#include "platform/errors.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#ifndef MORVANE_DEFAULT_ROOT
#define MORVANE_DEFAULT_ROOT "/var/lib/morvanewww"
#endif

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = LowerAscii(c);
    return folded;
}

// The names of the folder searched last, folded, with the folder's identity
// and modification time when they were read. A search in a folder that shows
// no change since reuses them, so that a run making thousands of new files in
// one folder (uploads) reads it once instead of once for every file. The
// platform's own creations and deletions keep the listing current
// (NoteCreated, NoteRemoved); any other change shows in the folder's
// modification time and has it read again.
struct Listing {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    std::unordered_map<std::string, std::string> names; // folded -> as on disk, the first one read
};
Listing listing;

bool SameFolder(const struct stat& info) { return info.st_dev == listing.device && info.st_ino == listing.inode; }

bool ListingCurrent(const std::string& folder, const struct stat& info) {
    return listing.folder == folder && SameFolder(info) && info.st_mtim.tv_sec == listing.modified.tv_sec &&
           info.st_mtim.tv_nsec == listing.modified.tv_nsec;
}

// The entry of `folder` that matches `name` regardless of case, or "" when none does.
std::string FindIgnoringCase(const std::string& folder, std::string_view name) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return {};
    if (!ListingCurrent(folder, info)) {
        listing = Listing{};
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
        if (!dir) return {};
        Listing fresh{folder, info.st_dev, info.st_ino, info.st_mtim, {}};
        while (const dirent* entry = ::readdir(dir.get())) fresh.names.try_emplace(Folded(entry->d_name), entry->d_name);
        listing = std::move(fresh);
    }
    const auto found = listing.names.find(Folded(name));
    return found == listing.names.end() ? std::string() : found->second;
}

// Brings the listing up to date with a change this process made to the entry at `linuxPath`.
template <class Change>
void NoteChange(const std::string& linuxPath, Change&& change) {
    const size_t slash = linuxPath.rfind('/');
    if (slash == std::string::npos || std::string_view(linuxPath).substr(0, slash) != listing.folder) return;
    struct stat info {};
    if (::stat(listing.folder.c_str(), &info) != 0 || !SameFolder(info)) {
        listing = Listing{};
        return;
    }
    change(std::string_view(linuxPath).substr(slash + 1));
    listing.modified = info.st_mtim;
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
    if (windowsPath.empty() || windowsPath.find('\0') != std::string_view::npos) Raise(ERR_BAD_FILE_NAME);

    char drive = 'c';
    if (windowsPath.size() >= 2 && windowsPath[1] == ':') {
        const char letter = LowerAscii(windowsPath[0]);
        if (letter < 'a' || letter > 'z') Raise(ERR_BAD_FILE_NAME);
        drive = letter;
        windowsPath.remove_prefix(2);
    }

    std::vector<std::string_view> components;
    size_t start = 0;
    while (start <= windowsPath.size()) {
        size_t end = start;
        while (end < windowsPath.size() && !IsSeparator(windowsPath[end])) ++end;
        if (end > start) components.push_back(windowsPath.substr(start, end - start));
        start = end + 1;
    }

    std::string path = DrivesRoot();
    // Room for the whole result ("/x", then each component after a "/"): a
    // name found on disk is as long as the name given.
    path.reserve(path.size() + 3 + windowsPath.size());
    path += '/';
    path += drive;
    // A drive without its folder is a missing folder like any other. Walking
    // through a folder of the drive finds that out by itself.
    if (components.size() < 2 && !IsFolder(path)) Raise(ERR_PATH_NOT_FOUND);
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string_view component = components[i];
        if (component == "." || component == "..") Raise(ERR_PATH_NOT_FOUND);
        const bool last = i + 1 == components.size();
        const size_t parentLength = path.size();
        path += '/';
        path += component;
        // The common case, a folder spelt as on disk, costs a single stat.
        if (!last && IsFolder(path)) continue;
        if (!Exists(path)) {
            path.resize(parentLength);
            const std::string onDisk = FindIgnoringCase(path, component);
            if (onDisk.empty() && !last) Raise(ERR_PATH_NOT_FOUND);
            path += '/';
            path += onDisk.empty() ? component : std::string_view(onDisk);
        }
        if (!last && !IsFolder(path)) Raise(ERR_PATH_NOT_FOUND);
    }
    return path;
}

void NoteCreated(const std::string& linuxPath) {
    NoteChange(linuxPath, [](std::string_view name) { listing.names.try_emplace(Folded(name), name); });
}

void NoteRemoved(const std::string& linuxPath) {
    NoteChange(linuxPath, [](std::string_view name) {
        const auto found = listing.names.find(Folded(name));
        if (found != listing.names.end() && found->second == name) listing.names.erase(found);
    });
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

std::string_view LastComponent(std::string_view path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace platform

#include "platform/linux/folder_listing.h"

#include "platform/ascii.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

namespace platform::folder_listing {
namespace {

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = LowerAscii(c);
    return folded;
}

// The names of the folder searched last, folded, with the folder's identity
// and modification time when they were read.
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

// Brings the listing up to date with a change this process made to the entry at `path`.
template <class Change>
void NoteChange(const std::string& path, Change&& change) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || std::string_view(path).substr(0, slash) != listing.folder) return;
    struct stat info {};
    if (::stat(listing.folder.c_str(), &info) != 0 || !SameFolder(info)) {
        listing = Listing{};
        return;
    }
    change(std::string_view(path).substr(slash + 1));
    listing.modified = info.st_mtim;
}

void NoteCreated(const std::string& path) {
    NoteChange(path, [](std::string_view name) { listing.names.try_emplace(Folded(name), name); });
}

void NoteRemoved(const std::string& path) {
    NoteChange(path, [](std::string_view name) {
        const auto found = listing.names.find(Folded(name));
        if (found != listing.names.end() && found->second == name) listing.names.erase(found);
    });
}

} // namespace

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

int OpenCreating(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd >= 0) NoteCreated(path);
    return fd;
}

int MakeFolder(const std::string& path, mode_t mode) {
    const int result = ::mkdir(path.c_str(), mode);
    if (result == 0) NoteCreated(path);
    return result;
}

int Unlink(const std::string& path) {
    const int result = ::unlink(path.c_str());
    if (result == 0) NoteRemoved(path);
    return result;
}

int Rename(const std::string& from, const std::string& to) {
    const int result = ::rename(from.c_str(), to.c_str());
    if (result == 0) {
        NoteRemoved(from);
        NoteCreated(to);
    }
    return result;
}

int LinkFollowing(const std::string& existing, const std::string& newName) {
    const int result = ::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, newName.c_str(), AT_SYMLINK_FOLLOW);
    if (result == 0) NoteCreated(newName);
    return result;
}

} // namespace platform::folder_listing

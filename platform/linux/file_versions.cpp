#include "platform/file_versions.h"

#include "platform/errors.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/drive_paths.h"
#include "platform/linux/errno_failures.h"
#include "platform/linux/folder_listing.h"
#include "platform/linux/file_versions_testing.h"
#include "platform/linux/locking.h"
#include "platform/temporary_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace platform::file_versions {

using linux_io::RaiseFromErrno;
using linux_io::UniqueDescriptor;

// What tells one version of a file from another. Every write here replaces
// the file by a new inode, and the version is kept open, so that inode
// number cannot be handed to another file meanwhile.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;

    explicit FileIdentity(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), mtimeSeconds(info.st_mtim.tv_sec),
          mtimeNanoseconds(info.st_mtim.tv_nsec) {}
    bool operator==(const FileIdentity&) const = default;
};

struct Version::Detail {
    FileIdentity identity;
    UniqueDescriptor pin;
};

Version::Version(std::unique_ptr<Detail> detail) : detail_(std::move(detail)) {}
Version::Version(Version&&) noexcept = default;
Version& Version::operator=(Version&&) noexcept = default;
Version::~Version() = default;

// Asked for by file_versions_testing::FailNextWriteAt.
struct InjectedFault {
    file_versions_testing::WriteStep step;
    int errnoValue;
};
std::optional<InjectedFault> injectedFault;

namespace {

// Fails like the system call would when a test asked for a failure at `step`.
bool InjectedFailure(file_versions_testing::WriteStep step) {
    if (!injectedFault || injectedFault->step != step) return false;
    errno = injectedFault->errnoValue;
    injectedFault.reset();
    return true;
}


void WriteAll(int fd, std::string_view bytes) {
    if (InjectedFailure(file_versions_testing::WriteStep::Write) || !linux_io::WriteFully(fd, bytes.data(), bytes.size()))
        RaiseFromErrno(errno, ERR_DEVICE_IO);
}

// Removes the temporary file unless the replacement went through.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target, bool replacesFile) {
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = target + temporary_names::Suffix(static_cast<uint64_t>(::getpid()), ++counter);
            if (InjectedFailure(file_versions_testing::WriteStep::CreateTemporary)) RaiseFromErrno(errno);
            // A new file gets the usual mode (0666 less the umask); a replacement gets the old file's below.
            const int fd = folder_listing::OpenCreating(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                                        replacesFile ? 0600 : 0666);
            if (fd >= 0) {
                fd_ = UniqueDescriptor(fd);
                name_ = std::move(name);
                return;
            }
            if (errno != EEXIST) RaiseFromErrno(errno);
        }
        Raise(ERR_FILE_EXISTS);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        fd_.Reset();
        if (!name_.empty()) (void)folder_listing::Unlink(name_);
    }
    int Fd() const { return fd_.Get(); }
    const std::string& Name() const { return name_; }
    void Close() {
        if (!fd_.Close()) RaiseFromErrno(errno, ERR_DEVICE_IO);
    }
    void Renamed() { name_.clear(); }

private:
    UniqueDescriptor fd_;
    std::string name_;
};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}


// Removes the temporary files a writer killed before its rename left beside
// `target`. Only the holder of the file's lock makes one, so under the lock
// every one found belongs to a writer that is gone. Best effort: they only
// take up room.
void RemoveLeftTemporaries(const std::string& target) {
    struct CloseFolder {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };
    const std::string folderPath = FolderOf(target);
    const std::unique_ptr<DIR, CloseFolder> folder(::opendir(folderPath.c_str()));
    if (!folder) return;
    const std::string fileName = target.substr(target.rfind('/') + 1);
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(folder.get()))
        if (temporary_names::IsFor(entry->d_name, fileName)) left.emplace_back(entry->d_name);
    for (const std::string& name : left) (void)folder_listing::Unlink(folderPath + "/" + name);
}

} // namespace

std::string Locate(std::string_view file) { return MapPath(file); }

namespace {

// The path with every link resolved; "" when it names nothing.
std::string Resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

} // namespace

std::string LocateForWriting(std::string_view file) {
    std::string path = MapPath(file);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    // A link to nothing is replaced itself, like a file: nothing is written through it.
    std::string target = Resolved(path);
    if (target.empty()) return path;
    // The folder is compared resolved too: a drive or folder on the way may be a link of the operator's.
    if (FolderOf(target) != Resolved(FolderOf(path)))
        throw Failure(ERR_PATH_FILE_ACCESS, std::string(file) + " is a link to " + target +
                                                ", a file outside its folder; nothing was written to it");
    return target;
}

namespace {

struct OpenedFile {
    UniqueDescriptor fd;
    struct stat info;
};

// The ordinary file `name` opened for reading; nullopt when there is none.
std::optional<OpenedFile> OpenForReading(const std::string& name) {
    // Non-blocking: a FIFO in the file's place must not hold the run (regular files ignore the flag).
    UniqueDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        RaiseFromErrno(errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) RaiseFromErrno(errno);
    if (!S_ISREG(info.st_mode)) Raise(ERR_PATH_FILE_ACCESS);
    return OpenedFile{std::move(fd), info};
}


} // namespace



std::optional<OpenedVersion> Open(const std::string& name) {
    std::optional<OpenedFile> file = OpenForReading(name);
    if (!file) return std::nullopt;
    const auto size = static_cast<uint64_t>(file->info.st_size);
    return OpenedVersion{
        Version(std::unique_ptr<Version::Detail>(new Version::Detail{FileIdentity(file->info), std::move(file->fd)})),
        size};
}

size_t ReadAt(const Version& version, uint64_t offset, char* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(version.Get().pin.Get(), buffer + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseFromErrno(errno);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

Freshness Check(const std::string& name, const Version& version) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return Freshness::Missing;
    return version.Get().identity == FileIdentity(info) ? Freshness::Current : Freshness::Changed;
}

struct Replacement::Lock {
    UniqueDescriptor descriptor;
};

// A further name given to the old version (KeepOld), held open so that it is
// known to be the same file when it is narrowed or removed.
struct Replacement::Kept {
    std::string path;
    UniqueDescriptor file;
    bool linked = false; // a hard link to the old version (a copy is made private from the start)
};

Replacement::Replacement(const std::string& name)
    : lock_(new Lock{linux_io::LockExclusively(name + ".lock")}), name_(name) {
    RemoveLeftTemporaries(name_);
}

Replacement::~Replacement() = default;

namespace {

// Copies `length` bytes of `from` at `offset` to the end of what was written to `to`.
void CopyRange(int from, uint64_t offset, uint64_t length, int to) {
    if (InjectedFailure(file_versions_testing::WriteStep::Write)) RaiseFromErrno(errno, ERR_DEVICE_IO);
    auto position = static_cast<off_t>(offset);
    uint64_t left = length;
    // Inside the kernel first; a file system that cannot goes through a buffer.
    // In steps of 8 MiB, each handed to the disk as soon as it is copied, so
    // that the disk writes while the next is copied and the final flush has
    // little left to wait for.
    constexpr uint64_t kStep = 8u << 20;
    while (left > 0) {
        const off_t before = ::lseek(to, 0, SEEK_CUR);
        const ssize_t copied = ::copy_file_range(from, &position, to, nullptr, static_cast<size_t>(std::min<uint64_t>(left, kStep)), 0);
        if (copied > 0) {
            left -= static_cast<uint64_t>(copied);
            if (before >= 0) (void)::sync_file_range(to, before, copied, SYNC_FILE_RANGE_WRITE);
            continue;
        }
        if (copied == 0) Raise(ERR_DEVICE_IO); // the old version is shorter than planned
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) RaiseFromErrno(errno);
        break;
    }
    std::vector<char> buffer;
    if (left > 0) buffer.resize(static_cast<size_t>(std::min<uint64_t>(left, 1u << 20)));
    while (left > 0) {
        const ssize_t got = ::pread(from, buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, buffer.size())), position);
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseFromErrno(errno);
        }
        if (got == 0) Raise(ERR_DEVICE_IO);
        WriteAll(to, std::string_view(buffer.data(), static_cast<size_t>(got)));
        position += got;
        left -= static_cast<uint64_t>(got);
    }
}

} // namespace

void Replacement::Commit(const Version* old, std::span<const Piece> pieces,
                         const std::function<void()>& beforeReplace) {
    struct stat oldInfo {};
    if (old != nullptr && ::fstat(old->Get().pin.Get(), &oldInfo) != 0) RaiseFromErrno(errno);
    TemporaryFile temporary(name_, old != nullptr);
    if (old != nullptr) {
        // Owner first: a change of owner may clear the set-id bits that fchmod sets.
        if (oldInfo.st_uid != ::geteuid() || oldInfo.st_gid != ::getegid())
            (void)::fchown(temporary.Fd(), oldInfo.st_uid, oldInfo.st_gid); // only a privileged writer can; the mode matters more
        if (::fchmod(temporary.Fd(), oldInfo.st_mode & 07777) != 0) RaiseFromErrno(errno);
    }
    for (const Piece& piece : pieces) {
        if (piece.oldLength == 0) WriteAll(temporary.Fd(), piece.text);
        else if (old == nullptr) Raise(ERR_INVALID_ARGUMENT);
        else CopyRange(old->Get().pin.Get(), piece.oldOffset, piece.oldLength, temporary.Fd());
    }
    if (InjectedFailure(file_versions_testing::WriteStep::Sync) || ::fsync(temporary.Fd()) != 0) RaiseFromErrno(errno, ERR_DEVICE_IO);
    temporary.Close();
    try {
        if (beforeReplace) beforeReplace();
        if (InjectedFailure(file_versions_testing::WriteStep::Rename) || folder_listing::Rename(temporary.Name(), name_) != 0)
            RaiseFromErrno(errno);
    } catch (...) {
        // The file stays as it was: what was kept of it would only be a second name of it.
        RemoveKept();
        throw;
    }
    temporary.Renamed();
    // The new name is in place; syncing the folder makes it survive a crash, and
    // the content is already complete whether or not this succeeds.
    const UniqueDescriptor folder(::open(FolderOf(name_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) (void)::fsync(folder.Get());
    // The old version is no longer the account file: whoever may read the
    // file as it is now must not keep reading the version it replaced.
    for (Kept& kept : kept_) {
        struct stat info {};
        if (kept.linked && ::fstat(kept.file.Get(), &info) == 0 && (info.st_mode & 0177) != 0)
            (void)::fchmod(kept.file.Get(), info.st_mode & 0600);
    }
    kept_.clear();
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

bool Replacement::KeepOld(const Version& old, std::string_view fileName) {
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string_view::npos ||
        fileName.find('\0') != std::string_view::npos)
        Raise(ERR_BAD_FILE_NAME);
    const std::string path = FolderOf(name_) + "/" + std::string(fileName);
    const int pin = old.Get().pin.Get();
    struct stat oldInfo {};
    if (::fstat(pin, &oldInfo) != 0) RaiseFromErrno(errno);
    // The version read, by its open descriptor: whatever the file's name
    // stands for now, the link is made to what was planned from.
    if (oldInfo.st_uid == ::geteuid()) {
        const std::string self = "/proc/self/fd/" + std::to_string(pin);
        if (folder_listing::LinkFollowing(self, path) == 0) {
            // Held open from here on, so that it is this file that is narrowed or removed later.
            UniqueDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (file.Get() < 0) RaiseFromErrno(errno);
            struct stat info {};
            if (::fstat(file.Get(), &info) != 0 || !SameFile(info, oldInfo)) Raise(ERR_PATH_FILE_ACCESS);
            kept_.push_back(Kept{path, std::move(file), true});
            return true;
        }
        if (errno == EEXIST) return false;
        // No /proc, a file system without hard links, links refused: a copy does.
        if (errno != ENOENT && errno != EPERM && errno != EMLINK && errno != EXDEV && errno != ENOTSUP &&
            errno != EACCES)
            RaiseFromErrno(errno);
    }
    // Another account's version (the operator's own file, before the first
    // change) cannot be made private by this one: it is copied into a file of its own.
    UniqueDescriptor copy(folder_listing::OpenCreating(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (copy.Get() < 0) {
        if (errno == EEXIST) return false;
        RaiseFromErrno(errno);
    }
    try {
        if (::fchmod(copy.Get(), 0600) != 0) RaiseFromErrno(errno);
        if (oldInfo.st_size > 0) CopyRange(pin, 0, static_cast<uint64_t>(oldInfo.st_size), copy.Get());
        if (::fsync(copy.Get()) != 0) RaiseFromErrno(errno, ERR_DEVICE_IO);
    } catch (...) {
        copy.Reset();
        (void)folder_listing::Unlink(path);
        throw;
    }
    kept_.push_back(Kept{path, std::move(copy), false});
    return true;
}

void Replacement::RemoveKept() {
    for (const Kept& kept : kept_) {
        struct stat now {};
        struct stat made {};
        // Only while the name still stands for what was made here.
        if (::lstat(kept.path.c_str(), &now) == 0 && ::fstat(kept.file.Get(), &made) == 0 && SameFile(now, made))
            (void)folder_listing::Unlink(kept.path);
    }
    kept_.clear();
}

} // namespace platform::file_versions

namespace platform::file_versions_testing {

void FailNextWriteAt(WriteStep step, int errnoValue) {
    file_versions::injectedFault = file_versions::InjectedFault{step, errnoValue};
}

} // namespace platform::file_versions_testing

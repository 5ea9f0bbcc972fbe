#include "platform/profile.h"

#include "platform/errors.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/profile_document.h"
#include "platform/profile_headers.h"
#include "platform/profile_testing.h"
#include "platform/std_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>

namespace platform {
namespace {

// What tells one version of a file from another. Every write here replaces
// the file by a new inode, and the cache keeps the version it parsed open,
// so that inode number cannot be handed to another file meanwhile.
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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }
    int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes now and reports a failed close (a late write error) as errno.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

struct CachedFile {
    std::string path;
    FileIdentity identity;
    FileDescriptor pin; // keeps the inode alive while the entry lives
    std::unique_ptr<ini::Document> document;
};

// A run reads the configuration file and the account file: a few entries are plenty.
constexpr size_t kCacheEntries = 4;
std::vector<CachedFile> cache; // most recently used last
uint64_t parseCount = 0;

struct InjectedFault {
    profile_testing::WriteStep step;
    int errnoValue;
};
std::optional<InjectedFault> injectedFault;

// Fails like the system call would when a test asked for a failure at `step`.
bool InjectedFailure(profile_testing::WriteStep step) {
    if (!injectedFault || injectedFault->step != step) return false;
    errno = injectedFault->errnoValue;
    injectedFault.reset();
    return true;
}

void Forget(const std::string& path) {
    std::erase_if(cache, [&](const CachedFile& entry) { return entry.path == path; });
}

const ini::Document& Remember(CachedFile file) {
    Forget(file.path);
    if (cache.size() >= kCacheEntries) cache.erase(cache.begin());
    cache.push_back(std::move(file));
    return *cache.back().document;
}

// The whole content of an open file; raises on a read error.
std::string ReadAll(int fd, off_t sizeHint) {
    std::string bytes;
    bytes.resize(static_cast<size_t>(sizeHint > 0 ? sizeHint : 0) + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseFromErrno(errno);
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// Opens, reads and parses the file at `path`; nullopt when it does not exist.
std::optional<CachedFile> Load(const std::string& path) {
    // Non-blocking: a FIFO in the file's place must not hold the run (regular files ignore the flag).
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        RaiseFromErrno(errno);
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) RaiseFromErrno(errno);
    if (!S_ISREG(info.st_mode)) Raise(ERR_PATH_FILE_ACCESS);
    std::string bytes = ReadAll(fd.Get(), info.st_size);
    ++parseCount;
    return CachedFile{path, FileIdentity(info), std::move(fd), std::make_unique<ini::Document>(std::move(bytes))};
}

// The parsed file for a read: the cached one while the file on disk is the
// same version, else read again. nullptr when there is no file to read.
const ini::Document* DocumentForReading(const std::string& path) {
    // Only a cached copy needs a stat to tell whether it is still current;
    // a file not read before is opened straight away.
    const auto cached = std::find_if(cache.begin(), cache.end(), [&](const CachedFile& entry) { return entry.path == path; });
    if (cached != cache.end()) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            Forget(path);
            return nullptr;
        }
        if (cached->identity == FileIdentity(info)) {
            std::rotate(cached, cached + 1, cache.end());
            return cache.back().document.get();
        }
    }
    std::optional<CachedFile> loaded = Load(path);
    if (!loaded) {
        Forget(path);
        return nullptr;
    }
    return &Remember(std::move(*loaded));
}

// A link to the file is kept: the file it points at is the one replaced.
std::string ResolveLink(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

void WriteAll(int fd, const char* data, size_t length) {
    if (InjectedFailure(profile_testing::WriteStep::Write) || !WriteFully(fd, data, length))
        RaiseFromErrno(errno, ERR_DEVICE_IO);
}

// Removes the temporary file unless the replacement went through.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target, bool replacesFile) {
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = target + '.' + std::to_string(::getpid()) + '.' + std::to_string(++counter) + ".tmp";
            if (InjectedFailure(profile_testing::WriteStep::CreateTemporary)) RaiseFromErrno(errno);
            // A new file gets the usual mode (0666 less the umask); a replacement gets the old file's below.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacesFile ? 0600 : 0666);
            if (fd >= 0) {
                fd_ = FileDescriptor(fd);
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
        if (!name_.empty()) ::unlink(name_.c_str());
    }
    int Fd() const { return fd_.Get(); }
    const std::string& Name() const { return name_; }
    void Close() {
        if (!fd_.Close()) RaiseFromErrno(errno, ERR_DEVICE_IO);
    }
    void Renamed() { name_.clear(); }

private:
    FileDescriptor fd_;
    std::string name_;
};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// True when `name` is that of a temporary file made for `fileName` by
// TemporaryFile: "<fileName>.<pid>.<n>.tmp".
bool IsTemporaryName(std::string_view name, std::string_view fileName) {
    if (!name.starts_with(fileName) || !name.ends_with(".tmp")) return false;
    std::string_view middle = name.substr(fileName.size(), name.size() - fileName.size() - 4); // ".<pid>.<n>"
    for (int part = 0; part < 2; ++part) {
        if (!middle.starts_with('.')) return false;
        middle.remove_prefix(1);
        const size_t digits = std::min(middle.find_first_not_of("0123456789"), middle.size());
        if (digits == 0) return false;
        middle.remove_prefix(digits);
    }
    return middle.empty();
}

// Removes the temporary files a writer killed before its rename left beside
// `target`. Only the holder of the file's lock makes one, so under the lock
// every one found belongs to a writer that is gone. Best effort: they only
// take up room.
void RemoveLeftTemporaries(const std::string& target) {
    struct CloseFolder {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };
    const std::unique_ptr<DIR, CloseFolder> folder(::opendir(FolderOf(target).c_str()));
    if (!folder) return;
    const std::string fileName = target.substr(target.rfind('/') + 1);
    while (const dirent* entry = ::readdir(folder.get()))
        if (IsTemporaryName(entry->d_name, fileName)) (void)::unlinkat(::dirfd(folder.get()), entry->d_name, 0);
}

// Writes the planned content beside `target`, calls `beforeReplace` once it
// is on disk, and moves it into place.
void Replace(const std::string& target, const struct stat* old, const ini::Document& document, const ini::Splice& splice,
             const std::function<void()>& beforeReplace) {
    TemporaryFile temporary(target, old != nullptr);
    if (old != nullptr) {
        // Owner first: a change of owner may clear the set-id bits that fchmod sets.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
            (void)::fchown(temporary.Fd(), old->st_uid, old->st_gid); // only a privileged writer can; the mode matters more
        if (::fchmod(temporary.Fd(), old->st_mode & 07777) != 0) RaiseFromErrno(errno);
    }
    for (const ini::Splice::Piece& piece : splice.pieces) {
        const std::string& source = piece.fromText ? splice.text : document.Bytes();
        WriteAll(temporary.Fd(), source.data() + piece.offset, piece.length);
    }
    if (InjectedFailure(profile_testing::WriteStep::Sync) || ::fsync(temporary.Fd()) != 0) RaiseFromErrno(errno, ERR_DEVICE_IO);
    temporary.Close();
    beforeReplace();
    if (InjectedFailure(profile_testing::WriteStep::Rename) || ::rename(temporary.Name().c_str(), target.c_str()) != 0)
        RaiseFromErrno(errno);
    temporary.Renamed();
    // The new name is in place; syncing the folder makes it survive a crash, and
    // the content is already complete whether or not this succeeds.
    FileDescriptor folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) (void)::fsync(folder.Get());
}

// The plan of one edit, its names and values checked first.
ini::Splice PlanEdit(const ini::Document& document, const ProfileEdit& edit) {
    if (edit.removeSection) {
        if (!ini::IsWritable(edit.section, "", "")) Raise(ERR_INVALID_ARGUMENT);
        return ini::PlanSectionRemoval(document, ini::StripBlanks(edit.section));
    }
    for (const auto& [key, value] : edit.keys)
        if (!ini::IsWritable(edit.section, key, value)) Raise(ERR_INVALID_ARGUMENT);
    std::vector<ini::KeyWrite> writes;
    writes.reserve(edit.keys.size());
    for (const auto& [key, value] : edit.keys) writes.push_back({ini::StripBlanks(key), ini::StripLeadingBlanks(value)});
    return ini::PlanWrite(document, ini::StripBlanks(edit.section), writes);
}

bool Edit(std::string_view file, const ProfilePlanner& plan, const ProfileCommitHook& beforeReplace) {
    const std::string target = ResolveLink(MapPath(file));
    ExclusiveLock lock(target + ".lock");
    RemoveLeftTemporaries(target);

    // Read afresh under the lock: what another writer just replaced must be the
    // base of this write. A cached copy goes first, so that only one is held.
    Forget(target);
    std::optional<CachedFile> loaded = Load(target);
    struct stat old {};
    const bool exists = loaded.has_value();
    if (exists && ::fstat(loaded->pin.Get(), &old) != 0) RaiseFromErrno(errno);
    std::unique_ptr<ini::Document> missing;
    if (!exists) missing = std::make_unique<ini::Document>(std::string());
    const ini::Document& document = exists ? *loaded->document : *missing;
    const ini::Document* current = exists ? &document : nullptr;

    const std::optional<ProfileEdit> edit = plan(current);
    const ini::Splice splice = edit ? PlanEdit(document, *edit) : ini::Splice{};
    if (!splice.changed) {
        if (exists) Remember(std::move(*loaded));
        return false;
    }
    Replace(target, exists ? &old : nullptr, document, splice, [&] {
        if (beforeReplace) beforeReplace(current);
    });
    Forget(target);
    return true;
}

void WriteKeys(std::string_view section, const ProfileKeys& keys, std::string_view file) {
    for (const auto& [key, value] : keys)
        if (!ini::IsWritable(section, key, value)) Raise(ERR_INVALID_ARGUMENT);
    if (keys.empty()) return;
    Edit(file, [&](const ini::Document*) { return ProfileEdit{std::string(section), keys, false}; }, {});
}

std::string Cut(std::string_view value, int32_t size) {
    const size_t room = size > 1 ? static_cast<size_t>(size) - 1 : 0;
    return std::string(value.substr(0, room));
}

} // namespace

std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    int32_t size, std::string_view file) {
    try {
        const ini::Document* document = DocumentForReading(MapPath(file));
        if (document == nullptr) return Cut(defaultValue, size);
        const ini::Section* found = document->FindSection(ini::StripBlanks(section));
        if (found == nullptr) return Cut(defaultValue, size);
        const std::optional<ini::KeyLine> line = document->FindKey(*found, ini::StripBlanks(key));
        if (!line || !line->hasEquals) return Cut(defaultValue, size);
        return Cut(ini::Unquote(line->value), size);
    } catch (const Failure&) {
        // A file that cannot be read reads as missing.
        return Cut(defaultValue, size);
    } catch (const std::bad_alloc&) {
        return Cut(defaultValue, size);
    }
}

bool WritePrivateProfileStringA(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view file) {
    try {
        WriteKeys(section, ProfileKeys{{std::string(key), std::string(value)}}, file);
        return true;
    } catch (const Failure&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void WriteProfileKeys(std::string_view section, const ProfileKeys& keys, std::string_view file) {
    try {
        WriteKeys(section, keys, file);
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

bool DeleteProfileSection(std::string_view section, std::string_view file) {
    try {
        if (!ini::IsWritable(section, "", "")) Raise(ERR_INVALID_ARGUMENT);
        return Edit(file, [&](const ini::Document*) { return ProfileEdit{std::string(section), {}, true}; }, {});
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

bool EditProfile(std::string_view file, const ProfilePlanner& plan, const ProfileCommitHook& beforeReplace) {
    try {
        return Edit(file, plan, beforeReplace);
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

std::optional<ProfileSectionCopy> GetProfileSection(std::string_view section, std::string_view file) {
    try {
        const ini::Document* document = DocumentForReading(MapPath(file));
        if (document == nullptr) return std::nullopt;
        const std::string_view wanted = ini::StripBlanks(section);
        const ini::Section* found = wanted.empty() ? nullptr : document->FindSection(wanted);
        if (found == nullptr) return std::nullopt;
        return ProfileSectionCopy{std::string(found->name), std::string(ini::SectionText(*document, *found))};
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

ini::SectionNames GetProfileSectionNames(std::string_view file) {
    try {
        // The names alone need no parsed copy of the file: it is read in
        // blocks, unless a current copy is at hand already.
        const std::string path = MapPath(file);
        const auto cached = std::find_if(cache.begin(), cache.end(), [&](const CachedFile& entry) { return entry.path == path; });
        if (cached != cache.end()) {
            const ini::Document* document = DocumentForReading(path);
            if (document == nullptr) Raise(ERR_FILE_NOT_FOUND);
            ini::SectionNames names;
            const std::vector<ini::Section>& sections = document->Sections();
            for (size_t n = 1; n < sections.size(); ++n) names.Add(sections[n].name);
            return names;
        }
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (fd.Get() < 0) RaiseFromErrno(errno);
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0) RaiseFromErrno(errno);
        if (!S_ISREG(info.st_mode)) Raise(ERR_PATH_FILE_ACCESS);
        class FileSource final : public ini::ByteSource {
        public:
            explicit FileSource(int descriptor) : fd_(descriptor) {}
            size_t Read(char* buffer, size_t capacity) override {
                for (;;) {
                    const ssize_t got = ::read(fd_, buffer, capacity);
                    if (got >= 0) return static_cast<size_t>(got);
                    if (errno != EINTR) RaiseFromErrno(errno);
                }
            }

        private:
            int fd_;
        } source(fd.Get());
        return ini::ScanSectionNames(source, static_cast<uint64_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

namespace profile_testing {

void FailNextWriteAt(WriteStep step, int errnoValue) { injectedFault = InjectedFault{step, errnoValue}; }

uint64_t ParseCount() { return parseCount; }

void ForgetCache() { cache.clear(); }

} // namespace profile_testing

} // namespace platform

#include "platform/file_versions.h"

#include "platform/temporary_names.h"
#include "platform/windows/locking.h"
#include "platform/windows/win32.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform::file_versions {

using win32::UniqueHandle;

// What tells one version of a file from another: its volume and file index,
// with its size and time of last write. The version is kept open (shared
// every way, so that it hinders no replacement), so that the index cannot
// be handed to another file meanwhile.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
    DWORD writtenHigh = 0;
    DWORD writtenLow = 0;

    explicit FileIdentity(const BY_HANDLE_FILE_INFORMATION& info)
        : volume(info.dwVolumeSerialNumber), indexHigh(info.nFileIndexHigh), indexLow(info.nFileIndexLow),
          sizeHigh(info.nFileSizeHigh), sizeLow(info.nFileSizeLow), writtenHigh(info.ftLastWriteTime.dwHighDateTime),
          writtenLow(info.ftLastWriteTime.dwLowDateTime) {}
    bool operator==(const FileIdentity&) const = default;
};

struct Version::Detail {
    FileIdentity identity;
    UniqueHandle pin;
};

Version::Version(std::unique_ptr<Detail> detail) : detail_(std::move(detail)) {}
Version::Version(Version&&) noexcept = default;
Version& Version::operator=(Version&&) noexcept = default;
Version::~Version() = default;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a replacement waits for another program (the FTP server, a virus
// scanner) to let go of the file, and how often it looks.
constexpr DWORD kInUseWaitMilliseconds = 3000;
constexpr DWORD kInUseStepMilliseconds = 50;

struct OpenedFile {
    UniqueHandle handle;
    BY_HANDLE_FILE_INFORMATION info;
};

uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// The ordinary file `name` opened for reading; nullopt when there is none.
std::optional<OpenedFile> OpenForReading(const std::string& name) {
    const std::wstring native = win32::Wide(name);
    UniqueHandle handle(::CreateFileW(native.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.Valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (win32::IsFolder(native)) Raise(ERR_PATH_FILE_ACCESS);
        win32::RaiseError(error);
    }
    // A pipe or a device in the file's place: nothing waits for a writer.
    if (::GetFileType(handle.Get()) != FILE_TYPE_DISK) Raise(ERR_PATH_FILE_ACCESS);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.Get(), &info)) win32::RaiseLastError();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) Raise(ERR_PATH_FILE_ACCESS);
    return OpenedFile{std::move(handle), info};
}



std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

std::wstring InFolder(const std::wstring& folder, const std::wstring& name) {
    return folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}


// The names in `folder` that match `pattern` (a file name with wildcards).
std::vector<std::wstring> NamesMatching(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(InFolder(folder, pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// Removes the temporary files a writer stopped before its replacement left
// beside `target`. Only the holder of the file's lock makes one, so under the
// lock every one found belongs to a writer that is gone. Best effort.
void RemoveLeftTemporaries(const std::wstring& target) {
    const std::wstring folder = win32::FolderOf(target);
    const std::wstring fileName = FileNameOf(target);
    for (const std::wstring& name : NamesMatching(folder, fileName + L".*.tmp"))
        if (temporary_names::IsFor(win32::Narrow(name), win32::Narrow(fileName)))
            (void)::DeleteFileW(InFolder(folder, name).c_str());
}

// The new content beside the target, removed unless it took the target's place.
class TemporaryFile {
public:
    // `security` (nullptr for the rights the folder passes down) while it exists.
    TemporaryFile(const std::wstring& target, SECURITY_ATTRIBUTES* security) {
        static unsigned counter = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::wstring name = target + win32::Wide(temporary_names::Suffix(::GetCurrentProcessId(), ++counter));
            handle_ = UniqueHandle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
            if (handle_.Valid()) {
                name_ = std::move(name);
                return;
            }
            if (::GetLastError() != ERROR_FILE_EXISTS) win32::RaiseLastError();
        }
        Raise(ERR_FILE_EXISTS);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        handle_.Reset();
        if (!name_.empty()) (void)::DeleteFileW(name_.c_str());
    }
    HANDLE Get() const { return handle_.Get(); }
    const std::wstring& Name() const { return name_; }
    void Close() {
        if (!::CloseHandle(handle_.Release())) win32::RaiseLastError(ERR_DEVICE_IO);
    }
    void Renamed() { name_.clear(); }

private:
    UniqueHandle handle_;
    std::wstring name_;
};

// Another program holds the file open without sharing it for delete: wait.
bool InUse(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// The name the system's temporary-name call gives a file made with the
// prefix "rf", as ReplaceFileW names its own ("rf" and hex digits, ".tmp").
bool IsSystemTemporaryName(std::wstring_view name) {
    if (name.size() < 7 || (name[0] != L'r' && name[0] != L'R') || (name[1] != L'f' && name[1] != L'F')) return false;
    if (::CompareStringOrdinal(name.data() + name.size() - 4, 4, L".tmp", 4, TRUE) != CSTR_EQUAL) return false;
    const std::wstring_view digits = name.substr(2, name.size() - 6);
    return digits.find_first_not_of(L"0123456789abcdefABCDEF") == std::wstring_view::npos;
}

// Puts `temporary` in the place of `target` in one step: ReplaceFileW where
// there is a file to replace (its security descriptor and attributes stay),
// else a rename. Answers 0 or the system's error code.
DWORD ReplaceOnce(const std::wstring& target, const std::wstring& temporary) {
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        const std::wstring folder = win32::FolderOf(target);
        const std::vector<std::wstring> before = NamesMatching(folder, L"*.tmp");
        if (::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                           nullptr))
            return 0;
        const DWORD error = ::GetLastError();
        // A failed replacement can leave an empty file of its own making beside
        // the target, named as the system names its temporary files ("rf" and
        // hex digits): only such a name that was not there before the call, and
        // only while it is empty, goes. Whatever else appeared meanwhile is
        // another program's. (Its creation time cannot tell: file systems keep
        // times more coarsely than the clock that would be compared.)
        for (const std::wstring& name : NamesMatching(folder, L"*.tmp")) {
            if (!IsSystemTemporaryName(name) || std::find(before.begin(), before.end(), name) != before.end()) continue;
            const std::wstring path = InFolder(folder, name);
            WIN32_FILE_ATTRIBUTE_DATA data{};
            if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeHigh == 0 &&
                data.nFileSizeLow == 0)
                (void)::DeleteFileW(path.c_str());
        }
        if (error != ERROR_FILE_NOT_FOUND) return error;
        // The target went meanwhile: a rename does.
    }
    if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return ::GetLastError();
}

} // namespace

std::string Locate(std::string_view file) {
    std::wstring native = win32::NativePath(file);
    if (!win32::IsFolder(win32::FolderOf(native))) Raise(ERR_PATH_NOT_FOUND);
    return win32::Narrow(native);
}

namespace {

// The final path of what `native` names, every link resolved; "" when it
// cannot be had.
std::wstring FinalPath(const std::wstring& native) {
    const UniqueHandle handle(::CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle.Get(), path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

} // namespace

// The system follows a link on its own; one that leads out of the file's
// folder is refused, as on Linux.
std::string LocateForWriting(std::string_view file) {
    const std::string name = Locate(file);
    const std::wstring native = win32::Wide(name);
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return name;
    const std::wstring target = FinalPath(native);
    if (target.empty()) return name; // a link to nothing is replaced itself
    if (win32::FolderOf(target) != FinalPath(win32::FolderOf(native)))
        throw Failure(ERR_PATH_FILE_ACCESS, std::string(file) + " is a link to " + win32::Narrow(target) +
                                                ", a file outside its folder; nothing was written to it");
    return name;
}



std::optional<OpenedVersion> Open(const std::string& name) {
    std::optional<OpenedFile> file = OpenForReading(name);
    if (!file) return std::nullopt;
    const uint64_t size = SizeOf(file->info);
    return OpenedVersion{Version(std::unique_ptr<Version::Detail>(
                             new Version::Detail{FileIdentity(file->info), std::move(file->handle)})),
                         size};
}

// A version's handle is read only here once it is kept, so the file position
// that a read at an offset leaves behind on a synchronous handle is nobody's.
size_t ReadAt(const Version& version, uint64_t offset, char* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const uint64_t position = offset + done;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const size_t wanted = std::min<size_t>(count - done, size_t{1} << 30);
        DWORD got = 0;
        if (!::ReadFile(version.Get().pin.Get(), buffer + done, static_cast<DWORD>(wanted), &got, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            win32::RaiseLastError(ERR_DEVICE_IO);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

Freshness Check(const std::string& name, const Version& version) {
    // Opened for its attributes alone: no reader or writer is hindered.
    const UniqueHandle handle(::CreateFileW(win32::Wide(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) return Freshness::Missing;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.Get(), &info)) return Freshness::Changed;
    return version.Get().identity == FileIdentity(info) ? Freshness::Current : Freshness::Changed;
}

struct Replacement::Lock {
    UniqueHandle handle;
};

// A copy of the old version (KeepOld): the account's own from the start.
struct Replacement::Kept {
    std::wstring path;
};

Replacement::Replacement(const std::string& name)
    : lock_(new Lock{win32::LockExclusively(win32::Wide(name + ".lock"))}), name_(name) {
    RemoveLeftTemporaries(win32::Wide(name_));
}

Replacement::~Replacement() = default;

namespace {

// Appends `length` bytes of `old` from `offset` on to what was written to `to`.
void CopyRange(const Version& old, uint64_t offset, uint64_t length, HANDLE to) {
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(length, uint64_t{1} << 20)));
    while (length > 0) {
        const size_t got = ReadAt(old, offset, buffer.data(), static_cast<size_t>(std::min<uint64_t>(length, buffer.size())));
        if (got == 0) Raise(ERR_DEVICE_IO); // the old version is shorter than planned
        if (!win32::WriteFully(to, buffer.data(), got)) win32::RaiseLastError(ERR_DEVICE_IO);
        offset += got;
        length -= got;
    }
}

} // namespace

void Replacement::Commit(const Version* old, std::span<const Piece> pieces,
                         const std::function<void()>& beforeReplace) {
    const std::wstring target = win32::Wide(name_);
    // The new content is the account's own until it takes the old file's
    // place and, with it, the old file's rights (ReplaceFileW keeps them):
    // never what the folder would pass down to anyone else meanwhile.
    std::optional<win32::OwnerOnlySecurity> ownerOnly;
    if (old != nullptr) ownerOnly.emplace();
    TemporaryFile temporary(target, ownerOnly ? ownerOnly->Attributes() : nullptr);
    for (const Piece& piece : pieces) {
        if (piece.oldLength == 0) {
            if (!win32::WriteFully(temporary.Get(), piece.text.data(), piece.text.size()))
                win32::RaiseLastError(ERR_DEVICE_IO);
        } else if (old == nullptr) {
            Raise(ERR_INVALID_ARGUMENT);
        } else {
            CopyRange(*old, piece.oldOffset, piece.oldLength, temporary.Get());
        }
    }
    if (!::FlushFileBuffers(temporary.Get())) win32::RaiseLastError(ERR_DEVICE_IO);
    temporary.Close();
    try {
        if (beforeReplace) beforeReplace();
        const ULONGLONG deadline = ::GetTickCount64() + kInUseWaitMilliseconds;
        for (;;) {
            const DWORD error = ReplaceOnce(target, temporary.Name());
            if (error == 0) break;
            if (!InUse(error) || ::GetTickCount64() >= deadline) win32::RaiseError(error);
            ::Sleep(kInUseStepMilliseconds);
        }
    } catch (...) {
        // The file stays as it was: what was kept of it would only be a copy of it.
        RemoveKept();
        throw;
    }
    temporary.Renamed();
    kept_.clear();
}

bool Replacement::KeepOld(const Version& old, std::string_view fileName) {
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of(std::string_view("\\/:\0", 4)) != std::string_view::npos)
        Raise(ERR_BAD_FILE_NAME);
    const std::wstring path = InFolder(win32::FolderOf(win32::Wide(name_)), win32::Wide(fileName));
    // A copy, the account's own: a hard link would share the old file's
    // rights, which this account may not narrow.
    win32::OwnerOnlySecurity ownerOnly;
    UniqueHandle copy(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, ownerOnly.Attributes(), CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy.Valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
        win32::RaiseError(error);
    }
    try {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(old.Get().pin.Get(), &info)) win32::RaiseLastError();
        if (const uint64_t size = SizeOf(info); size > 0) CopyRange(old, 0, size, copy.Get());
        if (!::FlushFileBuffers(copy.Get())) win32::RaiseLastError(ERR_DEVICE_IO);
    } catch (...) {
        copy.Reset();
        (void)::DeleteFileW(path.c_str());
        throw;
    }
    kept_.push_back(Kept{path});
    return true;
}

void Replacement::RemoveKept() {
    for (const Kept& kept : kept_) (void)::DeleteFileW(kept.path.c_str());
    kept_.clear();
}

} // namespace platform::file_versions

// Versions of a file, as each system keeps them (platform/<system>/
// file_versions.cpp): one version of a file opened and read at any offset,
// whether it is still the current one, and the file replaced in one step
// under its lock. The INI engine (profile/) is built on this alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::file_versions {

// What tells one version of a file from the next, as the system knows it. It
// keeps that version open, so that the system cannot hand its identity to
// another file while the version is remembered.
class Version {
public:
    struct Detail; // the system's own
    explicit Version(std::unique_ptr<Detail> detail);
    Version(Version&&) noexcept;
    Version& operator=(Version&&) noexcept;
    ~Version();

    const Detail& Get() const { return *detail_; }

private:
    std::unique_ptr<Detail> detail_;
};

// The name the system opens the file at the Windows path `file` by; raises
// as the path rules say for a path that names no file (ERR_PATH_NOT_FOUND for
// a missing folder).
std::string Locate(std::string_view file);

// As Locate, for a write: a link to a file in the same folder is followed,
// so that the file it points at is the one replaced and the link stays. A
// link to a file elsewhere is refused (ERR_PATH_FILE_ACCESS, naming both):
// whoever may write the folder could otherwise have the program write into
// any file it may write.
std::string LocateForWriting(std::string_view file);

enum class Freshness { Current, Changed, Missing };

// One version of the file held open for reads at any offset (ReadAt), as
// many as are wanted: nullopt when there is no file. ERR_PATH_FILE_ACCESS when
// the name is not an ordinary file (a folder, a pipe: nothing waits for a
// writer), the file system's failure when it cannot be read. `size` is the
// file's length when it was opened.
struct OpenedVersion {
    Version version;
    uint64_t size = 0;
};
std::optional<OpenedVersion> Open(const std::string& name);

// Reads up to `count` bytes of `version` (from Open) starting at
// `offset` into `buffer`, and answers how many it read: `count`, or fewer
// only where the file ends (0 at or past its end). Raises the file system's
// failure when the bytes cannot be had. It does not move any position that
// other reads of the file share.
size_t ReadAt(const Version& version, uint64_t offset, char* buffer, size_t count);

// Whether `name` still names `version`, names another one, or nothing.
Freshness Check(const std::string& name, const Version& version);

// One write of a file, from reading it to replacing it. It holds the file's
// write lock while it lives (writers elsewhere wait; the system lets go
// should the process die) and, once that is held, removes what writers that
// were stopped half-way left behind.
class Replacement {
public:
    explicit Replacement(const std::string& name);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Writes `pieces`, in order, to a new file beside the old one, makes it
    // reach the disk, and puts it in the file's place in one step: a reader
    // sees the old file or the new one, never a mix. The new file takes the
    // rights of `old` (the version the content was planned from), or those a
    // new file usually gets when there was none. On failure the file is left
    // as it was, no temporary file remains, and a Failure from the catalogue
    // is raised. `beforeReplace`, when given, is called once the new content
    // has reached the disk and the old file is still in place; a Failure it
    // raises leaves the file as it was.
    void Commit(const Version* old, std::span<const std::string_view> pieces,
                const std::function<void()>& beforeReplace = {}) {
        std::vector<Piece> texts;
        texts.reserve(pieces.size());
        for (const std::string_view piece : pieces) texts.push_back(Piece{piece});
        Commit(old, std::span<const Piece>(texts), beforeReplace);
    }

    // A piece of new content for the Commit below: `text`, or, when
    // oldLength > 0, the oldLength bytes of the old version from oldOffset on.
    struct Piece {
        std::string_view text;
        uint64_t oldOffset = 0;
        uint64_t oldLength = 0;
    };

    // As Commit above, with pieces that may be ranges of `old` (which must
    // then be given): those are copied from the old version in large blocks
    // (on Linux by copy_file_range, inside the kernel) instead of passing
    // through memory. A range that reaches past the old version's end is a
    // failure (ERR_DEVICE_IO), the file then left as it was.
    void Commit(const Version* old, std::span<const Piece> pieces, const std::function<void()>& beforeReplace = {});

    // Only from Commit's `beforeReplace`: gives `old` (the version being
    // replaced) the further name `fileName` in the file's folder, a name that
    // outlives the replacement: a hard link where the version belongs to the
    // account this program runs as, else a copy. Once the replacement is made
    // it is readable and writable by that account alone (on Linux mode 0600;
    // on Windows the account, SYSTEM and the Administrators); should the
    // replacement fail, it is removed again. False, and nothing made, when
    // the name is taken; a Failure from the catalogue when it cannot be made.
    bool KeepOld(const Version& old, std::string_view fileName);

private:
    // Removes what KeepOld made, when the replacement is not made.
    void RemoveKept();

    struct Lock;
    struct Kept;
    std::unique_ptr<Lock> lock_;
    std::vector<Kept> kept_;
    std::string name_;
};

} // namespace platform::file_versions

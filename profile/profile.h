// INI "profile" files, read and written one key at a time.
//
// Files are named by Windows paths (platform/path_rules.h). A write
// changes only the lines it must, goes through a temporary file that replaces
// the old one in one step, and holds an exclusive lock from reading the file
// to replacing it, so that a reader sees the old file or the new one and
// concurrent writers do not lose each other's changes.
#pragma once

#include "profile/section_names.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace profile {

class Document;

// The value of `key` in `section`, at most size - 1 characters of it; `defaultValue` when the file,
// section or key is missing. Never creates a file.
std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    int32_t size, std::string_view file);

// Writes one key; false (and nothing written) when the write is refused or fails.
bool WritePrivateProfileStringA(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view file);

using ProfileKeys = std::vector<std::pair<std::string, std::string>>;

// Writes several keys of one section under one lock and one replacement: all of them land, or none.
// Raises a Failure (ERR_INVALID_ARGUMENT for a refused name or value, else the file system's) on failure.
void WriteProfileKeys(std::string_view section, const ProfileKeys& keys, std::string_view file);

// Removes the first section of that name (stripped, case of A-Z ignored),
// the one every read and write addresses: its header line and every line up
// to the next header, under the same lock and single replacement as a write.
// A later section of the same name stays. False, and nothing written, when
// there is no such section or file; raises a Failure as WriteProfileKeys does
// (ERR_INVALID_ARGUMENT for a name holding a line break, a NUL or "]").
bool DeleteProfileSection(std::string_view section, std::string_view file);

// One change of a profile file, decided under its write lock (EditProfile).
struct ProfileEdit {
    std::string section;
    ProfileKeys keys;           // written into `section` as WriteProfileKeys writes them
    bool removeSection = false; // instead of a write: the section goes as DeleteProfileSection says
};

// Given the file as it is under the lock (nullptr when there is none): the
// change to make, or nullopt for none. The document answers reads of the
// section the change is of as the whole file's would; of a large file it
// holds that section alone.
using ProfilePlanner = std::function<std::optional<ProfileEdit>(const Document* current)>;
// What the commit hook of EditProfile is given, under the lock, once the new
// content is complete on disk beside the file and the file is still the old one.
struct ProfileCommit {
    const Document* current = nullptr; // as the planner saw it; nullptr when there is no file
    // Only when there is a file: gives the version about to be replaced the
    // further name `fileName` in the file's folder, as
    // platform::file_versions::Replacement::KeepOld says (private to this program's
    // account once the file is replaced, removed again should the replacement
    // fail). False, and nothing made, when the name is taken.
    std::function<bool(std::string_view fileName)> keepReplacedAs;
};
using ProfileCommitHook = std::function<void(const ProfileCommit& commit)>;

// A change of `section` that depends on what the file holds: takes the
// file's write lock, reads the file afresh, and asks `plan` what to change.
// When it answers nullopt, or a change that would leave the file as it is,
// nothing is written and the answer is false. Otherwise the new content is
// written beside the file and made durable, `beforeReplace` (when given) is
// called, and the new content replaces the file in one step; should that step
// fail, whatever `beforeReplace` kept of the old version is removed again
// and the failure comes through; the answer is
// true. A change of another section than `section` (stripped, case of A-Z
// ignored) is refused with ERR_INVALID_ARGUMENT, as is a section name a write
// refuses. A Failure raised by `plan` or `beforeReplace` comes through
// unchanged and leaves the file as it was; other failures are raised as
// WriteProfileKeys raises them.
bool EditProfile(std::string_view file, std::string_view section, const ProfilePlanner& plan,
                 const ProfileCommitHook& beforeReplace = {});

// A change of several sections that depends on what the file holds, made in
// one replacement: takes the file's write lock, reads the whole file afresh,
// and asks `plan` for the changes, at most one a section (the document shown
// is the whole file's, nullptr when there is none). No change, or changes
// that leave the file as it is: nothing written, false. Otherwise as
// EditProfile (the checks, `beforeReplace`, the failures).
using ProfileSectionsPlanner = std::function<std::vector<ProfileEdit>(const Document* current)>;
bool EditProfileSections(std::string_view file, const ProfileSectionsPlanner& plan,
                         const ProfileCommitHook& beforeReplace = {});

// Changes of several sections the file has, made as EditProfileSections
// makes them but without the file being held or parsed: under the lock, one
// walk of its header lines finds the first section of each name of
// `sections` (stripped, case of A-Z ignored), only those are read, and `plan`
// is shown a document of them alone, in file order (a name the file lacks has
// no section there; nullptr when there is no file). Each change must be of
// one of those sections (another, or a new section, is refused with
// ERR_INVALID_ARGUMENT); the stretches between them are copied from the old
// version by the store. Otherwise as EditProfileSections.
bool EditProfileSectionsInPlace(std::string_view file, const std::vector<std::string>& sections,
                                const ProfileSectionsPlanner& plan, const ProfileCommitHook& beforeReplace = {});

// The whole content of a file replaced by what `plan` answers, under the
// lock, from the file as it is then (nullptr when there is none): nullopt, or
// the bytes the file holds already, writes nothing (false). Otherwise as
// EditProfile.
using ProfileContentPlanner = std::function<std::optional<std::string>(const Document* current)>;
bool ReplaceProfileContent(std::string_view file, const ProfileContentPlanner& plan,
                           const ProfileCommitHook& beforeReplace = {});

// Calls `visit` with the name and bytes of the first section of each name,
// in file order, as profile/section_stream.h reads them (the file in blocks,
// never held); stops when `visit` answers false. ERR_FILE_NOT_FOUND when
// there is no file, the file system's failure when it cannot be read.
void ForEachProfileSection(std::string_view file,
                           const std::function<bool(std::string_view name, std::string_view text)>& visit);

struct ProfileSectionCopy {
    std::string name; // as the file spells it, stripped
    std::string text; // its bytes, from its header line to the next header line
};

// The first section of that name (stripped, case of A-Z ignored); nullopt
// when the file or the section is missing. Raises a Failure when the file
// exists but cannot be read.
std::optional<ProfileSectionCopy> GetProfileSection(std::string_view section, std::string_view file);

// The names of the sections of the file in file order, each name once (at
// its first section), the part above the first header left out. Raises
// ERR_FILE_NOT_FOUND when there is no file, the file system's failure when it
// cannot be read. The file is read in blocks, not held.
SectionNames GetProfileSectionNames(std::string_view file);

} // namespace profile

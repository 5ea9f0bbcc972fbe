#include "platform/profile.h"

#include "platform/errors.h"
#include "platform/profile_document.h"
#include "platform/profile_encoding.h"
#include "platform/profile_section_read.h"
#include "platform/profile_store.h"
#include "platform/profile_testing.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace platform {
namespace {

struct CachedFile {
    std::string name; // as the store locates it
    profile_store::Version version;
    std::unique_ptr<ini::Document> document;
};

// One section of a large file, read alone (platform/profile_section_read.h).
struct CachedSection {
    std::string name; // the file's, as the store locates it
    profile_store::Version version;
    std::string section; // stripped, as asked for
    std::unique_ptr<ini::Document> document; // of the section alone
};

// A run reads the configuration file and the account file: a few entries are plenty.
constexpr size_t kCacheEntries = 4;
std::vector<CachedFile> cache;        // most recently used last
std::vector<CachedSection> sectionCache; // most recently used last
uint64_t parseCount = 0;

// Files up to this size are parsed whole and kept (every section of them is
// then at hand); larger ones are read one section at a time, so that a read
// costs one pass at memchr speed up to the section and memory of the section's size.
constexpr uint64_t kWholeFileLimit = 1 << 20;

void Forget(const std::string& name) {
    std::erase_if(cache, [&](const CachedFile& entry) { return entry.name == name; });
    std::erase_if(sectionCache, [&](const CachedSection& entry) { return entry.name == name; });
}

// ReadAt on one version of a file.
class VersionBytes final : public ini::RandomAccessBytes {
public:
    explicit VersionBytes(const profile_store::Version& version) : version_(version) {}
    size_t ReadAt(uint64_t offset, char* buffer, size_t count) override {
        return profile_store::ReadAt(version_, offset, buffer, count);
    }

private:
    const profile_store::Version& version_;
};

const ini::Document& Remember(CachedFile file) {
    Forget(file.name);
    if (cache.size() >= kCacheEntries) cache.erase(cache.begin());
    cache.push_back(std::move(file));
    return *cache.back().document;
}

// The whole of an opened version, read through the handle that holds it and
// on to its end (the file may have grown since it was measured at `size`).
std::string ReadWhole(const profile_store::Version& version, uint64_t size) {
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    size_t done = 0;
    for (;;) {
        done += profile_store::ReadAt(version, done, bytes.data() + done, bytes.size() - done);
        if (done < bytes.size()) break;
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(done);
    return bytes;
}

// Parses an opened version whole, for the cache.
CachedFile LoadOpened(const std::string& name, profile_store::OpenedVersion opened) {
    ++parseCount;
    std::string bytes = profile_encoding::Readable(ReadWhole(opened.version, opened.size));
    return CachedFile{name, std::move(opened.version), std::make_unique<ini::Document>(std::move(bytes))};
}

// Reads and parses the file; nullopt when it does not exist.
std::optional<CachedFile> Load(const std::string& name) {
    std::optional<profile_store::OpenedVersion> opened = profile_store::Open(name);
    if (!opened) return std::nullopt;
    return LoadOpened(name, std::move(*opened));
}

// The document of the entry of `entries` that `matches` (one of the file
// `name`) while the file on disk is still the version it was made from: the
// entry is then the most recently used. nullptr when the file is gone (every
// entry of it forgotten); nullopt when there is no such entry or the file changed.
template <class Entry, class Matches>
std::optional<const ini::Document*> FreshEntry(std::vector<Entry>& entries, const std::string& name, Matches&& matches) {
    const auto cached = std::find_if(entries.begin(), entries.end(), matches);
    if (cached == entries.end()) return std::nullopt;
    switch (profile_store::Check(name, cached->version)) {
    case profile_store::Freshness::Missing: Forget(name); return nullptr;
    case profile_store::Freshness::Current:
        std::rotate(cached, cached + 1, entries.end());
        return entries.back().document.get();
    case profile_store::Freshness::Changed: break;
    }
    return std::nullopt;
}

// The parsed file for a read: the cached one while the file on disk is the
// same version, else read again. nullptr when there is no file to read.
const ini::Document* DocumentForReading(const std::string& name) {
    // Only a cached copy needs a look at the disk to tell whether it is still
    // current; a file not read before is read straight away.
    if (const std::optional<const ini::Document*> fresh =
            FreshEntry(cache, name, [&](const CachedFile& entry) { return entry.name == name; }))
        return *fresh;
    std::optional<CachedFile> loaded = Load(name);
    if (!loaded) {
        Forget(name);
        return nullptr;
    }
    return &Remember(std::move(*loaded));
}

// Whether the kept version is a file saved as UTF-16LE, which only its whole
// converted text can be read from.
bool IsUtf16Le(const profile_store::Version& version) {
    char start[2];
    const size_t got = profile_store::ReadAt(version, 0, start, sizeof start);
    return profile_encoding::IsUtf16Le(std::string_view(start, got));
}

// The document to read `section` (stripped) from: the whole file's for a
// small file (the cached one while the file on disk is the same version), a
// copy of the section alone for a large one (likewise cached). nullptr when
// there is no file to read.
const ini::Document* DocumentForSection(const std::string& name, std::string_view section) {
    if (std::any_of(cache.begin(), cache.end(), [&](const CachedFile& entry) { return entry.name == name; }))
        return DocumentForReading(name);
    if (const std::optional<const ini::Document*> fresh = FreshEntry(sectionCache, name, [&](const CachedSection& entry) {
            return entry.name == name && ini::EqualsFolded(entry.section, section);
        }))
        return *fresh;
    std::optional<profile_store::OpenedVersion> opened = profile_store::Open(name);
    if (!opened) {
        Forget(name);
        return nullptr;
    }
    // Read whole from the handle just opened: no cached version of it exists
    // (checked above), so there is nothing to compare it with.
    if (opened->size <= kWholeFileLimit || IsUtf16Le(opened->version))
        return &Remember(LoadOpened(name, std::move(*opened)));
    VersionBytes bytes(opened->version);
    std::unique_ptr<ini::Document> copy = ini::ReadSectionAlone(bytes, opened->size, section);
    ++parseCount;
    // Other versions of the file are of no more use.
    std::erase_if(cache, [&](const CachedFile& entry) { return entry.name == name; });
    std::erase_if(sectionCache, [&](const CachedSection& entry) {
        return entry.name == name && profile_store::Check(name, entry.version) != profile_store::Freshness::Current;
    });
    if (sectionCache.size() >= kCacheEntries) sectionCache.erase(sectionCache.begin());
    sectionCache.push_back(CachedSection{name, std::move(opened->version), std::string(section), std::move(copy)});
    return sectionCache.back().document.get();
}

// The new content as pieces of the old bytes and of the plan's own text.
std::vector<std::string_view> PiecesOf(std::string_view bytes, const ini::Splice& splice) {
    std::vector<std::string_view> pieces;
    pieces.reserve(splice.pieces.size());
    for (const ini::Splice::Piece& piece : splice.pieces) {
        const std::string_view source = piece.fromText ? std::string_view(splice.text) : bytes;
        pieces.push_back(source.substr(piece.offset, piece.length));
    }
    return pieces;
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

// Calls the commit hook, if there is one, with what it may do to `old`.
void CallHook(const ProfileCommitHook& hook, profile_store::Replacement& replacement, const profile_store::Version* old,
              const ini::Document* current) {
    if (!hook) return;
    ProfileCommit commit{current, {}};
    if (old != nullptr)
        commit.keepReplacedAs = [&](std::string_view fileName) { return replacement.KeepOld(*old, fileName); };
    hook(commit);
}

// An edit once the file's lock is held and the file (`snapshot`, nullopt
// when there is none) has been read afresh under it.
bool EditUnderLock(const std::string& target, profile_store::Replacement& replacement,
                   std::optional<profile_store::Snapshot> snapshot, const ProfilePlanner& plan,
                   const ProfileCommitHook& beforeReplace) {
    std::optional<CachedFile> loaded;
    if (snapshot) {
        ++parseCount;
        loaded = CachedFile{target, std::move(snapshot->version), std::make_unique<ini::Document>(std::move(snapshot->bytes))};
    }
    std::unique_ptr<ini::Document> missing;
    if (!loaded) missing = std::make_unique<ini::Document>(std::string());
    const ini::Document& document = loaded ? *loaded->document : *missing;
    const ini::Document* current = loaded ? &document : nullptr;

    const std::optional<ProfileEdit> edit = plan(current);
    const ini::Splice splice = edit ? PlanEdit(document, *edit) : ini::Splice{};
    if (!splice.changed) {
        if (loaded) Remember(std::move(*loaded));
        return false;
    }
    const profile_store::Version* old = loaded ? &loaded->version : nullptr;
    replacement.Commit(old, PiecesOf(document.Bytes(), splice), [&] { CallHook(beforeReplace, replacement, old, current); });
    Forget(target);
    return true;
}

// Commits a plan of `version` (a whole file's): its text pieces written, its
// pieces of the old bytes copied from the old file by the store.
void CommitSplice(profile_store::Replacement& replacement, const profile_store::Version& version,
                  const ini::Splice& splice, const std::function<void()>& beforeReplace) {
    std::vector<profile_store::Replacement::Piece> pieces;
    pieces.reserve(splice.pieces.size());
    for (const ini::Splice::Piece& piece : splice.pieces) {
        if (piece.fromText) pieces.push_back({std::string_view(splice.text).substr(piece.offset, piece.length)});
        else if (piece.length > 0) pieces.push_back({{}, piece.offset, piece.length});
    }
    replacement.Commit(&version, std::span<const profile_store::Replacement::Piece>(pieces), beforeReplace);
}

// A change of `section` (stripped) of `file`, planned under the lock. A large
// file is neither parsed nor held whole: one scan finds the section, only its
// lines are parsed and shown to the planner, and the stretches before and
// after it are copied from the old file by the store.
bool Edit(std::string_view file, std::string_view section, const ProfilePlanner& plan,
          const ProfileCommitHook& beforeReplace) {
    const std::string target = profile_store::LocateForWriting(file);
    profile_encoding::RefuseWrite(target);
    profile_store::Replacement replacement(target);
    // Read afresh under the lock: what another writer just replaced must be the
    // base of this write. A cached copy goes first, so that only one is held.
    Forget(target);
    // The planner may change only the section it was shown.
    const auto planFor = [&](const ini::Document* current) {
        std::optional<ProfileEdit> edit = plan(current);
        if (edit && !ini::EqualsFolded(ini::StripBlanks(edit->section), section)) Raise(ERR_INVALID_ARGUMENT);
        return edit;
    };
    std::optional<profile_store::OpenedVersion> opened = profile_store::Open(target);
    // Looked at again under the lock: the file may have been saved as UTF-16LE
    // since the look before it.
    if (opened && IsUtf16Le(opened->version)) Raise(ERR_PATH_FILE_ACCESS);
    if (opened && opened->size > kWholeFileLimit) {
        VersionBytes bytes(opened->version);
        const ini::SectionPart part = ini::ReadSectionPart(bytes, opened->size, section);
        const std::optional<ProfileEdit> edit = planFor(part.document.get());
        if (!edit) return false;
        const ini::Splice splice = ini::PlaceInFile(part, PlanEdit(*part.document, *edit));
        if (!splice.changed) return false;
        CommitSplice(replacement, opened->version, splice,
                     [&] { CallHook(beforeReplace, replacement, &opened->version, part.document.get()); });
        return true;
    }
    std::optional<profile_store::Snapshot> snapshot;
    if (opened) snapshot = profile_store::Snapshot{ReadWhole(opened->version, opened->size), std::move(opened->version)};
    return EditUnderLock(target, replacement, std::move(snapshot), planFor, beforeReplace);
}

void WriteKeys(std::string_view section, const ProfileKeys& keys, std::string_view file) {
    for (const auto& [key, value] : keys)
        if (!ini::IsWritable(section, key, value)) Raise(ERR_INVALID_ARGUMENT);
    if (keys.empty()) return;
    Edit(file, ini::StripBlanks(section), [&](const ini::Document*) { return ProfileEdit{std::string(section), keys, false}; },
         {});
}

std::string Cut(std::string_view value, int32_t size) {
    const size_t room = size > 1 ? static_cast<size_t>(size) - 1 : 0;
    return std::string(value.substr(0, room));
}

} // namespace

std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    int32_t size, std::string_view file) {
    try {
        const std::string_view wanted = ini::StripBlanks(section);
        const ini::Document* document = DocumentForSection(profile_store::Locate(file), wanted);
        if (document == nullptr) return Cut(defaultValue, size);
        const ini::Section* found = document->FindSection(wanted);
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
        return Edit(file, ini::StripBlanks(section),
                    [&](const ini::Document*) { return ProfileEdit{std::string(section), {}, true}; }, {});
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

bool EditProfile(std::string_view file, std::string_view section, const ProfilePlanner& plan,
                 const ProfileCommitHook& beforeReplace) {
    try {
        if (!ini::IsWritable(section, "", "")) Raise(ERR_INVALID_ARGUMENT);
        return Edit(file, ini::StripBlanks(section), plan, beforeReplace);
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

std::optional<ProfileSectionCopy> GetProfileSection(std::string_view section, std::string_view file) {
    try {
        const std::string_view wanted = ini::StripBlanks(section);
        const ini::Document* document = DocumentForSection(profile_store::Locate(file), wanted);
        if (document == nullptr) return std::nullopt;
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
        const std::string name = profile_store::Locate(file);
        if (std::any_of(cache.begin(), cache.end(), [&](const CachedFile& entry) { return entry.name == name; })) {
            const ini::Document* document = DocumentForReading(name);
            if (document == nullptr) Raise(ERR_FILE_NOT_FOUND);
            ini::SectionNames names;
            const std::vector<ini::Section>& sections = document->Sections();
            for (size_t n = 1; n < sections.size(); ++n) names.Add(sections[n].name);
            return names;
        }
        std::optional<profile_store::BlockReader> reader = profile_store::ReadInBlocks(name);
        if (!reader) Raise(ERR_FILE_NOT_FOUND);
        *reader = profile_encoding::Readable(std::move(*reader));
        return ini::ScanSectionNames(*reader->source, reader->size);
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

namespace profile_testing {

uint64_t ParseCount() { return parseCount; }

void ForgetCache() {
    cache.clear();
    sectionCache.clear();
}

} // namespace profile_testing

} // namespace platform

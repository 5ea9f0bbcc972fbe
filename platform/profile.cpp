#include "platform/profile.h"

#include "platform/errors.h"
#include "platform/profile_document.h"
#include "platform/profile_encoding.h"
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

// A run reads the configuration file and the account file: a few entries are plenty.
constexpr size_t kCacheEntries = 4;
std::vector<CachedFile> cache; // most recently used last
uint64_t parseCount = 0;

void Forget(const std::string& name) {
    std::erase_if(cache, [&](const CachedFile& entry) { return entry.name == name; });
}

const ini::Document& Remember(CachedFile file) {
    Forget(file.name);
    if (cache.size() >= kCacheEntries) cache.erase(cache.begin());
    cache.push_back(std::move(file));
    return *cache.back().document;
}

// Reads and parses the file; nullopt when it does not exist.
std::optional<CachedFile> Load(const std::string& name) {
    std::optional<profile_store::Snapshot> snapshot = profile_store::Read(name);
    if (!snapshot) return std::nullopt;
    snapshot->bytes = profile_encoding::Readable(std::move(snapshot->bytes));
    ++parseCount;
    return CachedFile{name, std::move(snapshot->version), std::make_unique<ini::Document>(std::move(snapshot->bytes))};
}

// The parsed file for a read: the cached one while the file on disk is the
// same version, else read again. nullptr when there is no file to read.
const ini::Document* DocumentForReading(const std::string& name) {
    // Only a cached copy needs a look at the disk to tell whether it is still
    // current; a file not read before is read straight away.
    const auto cached = std::find_if(cache.begin(), cache.end(), [&](const CachedFile& entry) { return entry.name == name; });
    if (cached != cache.end()) {
        switch (profile_store::Check(name, cached->version)) {
        case profile_store::Freshness::Missing:
            Forget(name);
            return nullptr;
        case profile_store::Freshness::Current:
            std::rotate(cached, cached + 1, cache.end());
            return cache.back().document.get();
        case profile_store::Freshness::Changed: break;
        }
    }
    std::optional<CachedFile> loaded = Load(name);
    if (!loaded) {
        Forget(name);
        return nullptr;
    }
    return &Remember(std::move(*loaded));
}

// The new content as pieces of the old bytes and of the plan's own text.
std::vector<std::string_view> PiecesOf(const ini::Document& document, const ini::Splice& splice) {
    std::vector<std::string_view> pieces;
    pieces.reserve(splice.pieces.size());
    for (const ini::Splice::Piece& piece : splice.pieces) {
        const std::string_view source = piece.fromText ? std::string_view(splice.text) : std::string_view(document.Bytes());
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

bool Edit(std::string_view file, const ProfilePlanner& plan, const ProfileCommitHook& beforeReplace) {
    const std::string target = profile_store::LocateForWriting(file);
    profile_encoding::RefuseWrite(target);
    profile_store::Replacement replacement(target);

    // Read afresh under the lock: what another writer just replaced must be the
    // base of this write. A cached copy goes first, so that only one is held.
    Forget(target);
    std::optional<CachedFile> loaded = Load(target);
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
    replacement.Commit(loaded ? &loaded->version : nullptr, PiecesOf(document, splice), [&] {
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
        const ini::Document* document = DocumentForReading(profile_store::Locate(file));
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
        const ini::Document* document = DocumentForReading(profile_store::Locate(file));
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

void ForgetCache() { cache.clear(); }

} // namespace profile_testing

} // namespace platform

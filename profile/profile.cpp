#include "profile/profile.h"

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file_versions.h"
#include "profile/bytes.h"
#include "profile/document.h"
#include "profile/encoding.h"
#include "profile/header_lines.h"
#include "profile/section_read.h"
#include "profile/section_stream.h"
#include "profile/testing.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

namespace profile {

namespace files = platform::file_versions;
using enum platform::ErrorNumber;
using platform::Failure;
using platform::Raise;

namespace {

// The cache of parsed files. Files up to kWholeFileLimit are parsed whole and
// kept, so that every section of them is at hand; larger ones are read one
// section at a time (profile/section_read.h), so that a read costs one pass at
// memchr speed up to the section and memory of the section's size. Each entry
// keeps the version it was read from open, and is used only while the file
// on disk is still that version.
struct CachedFile {
    std::string name; // as the store locates it
    FileVersion file;
    std::unique_ptr<Document> document;
};

struct CachedSection {
    std::string name; // the file's, as the store locates it
    FileVersion file;
    std::string section;                // stripped, as asked for
    std::unique_ptr<Document> document; // of the section alone
};

// A run reads the configuration file and the account file: a few entries are plenty.
constexpr size_t kCacheEntries = 4;
constexpr uint64_t kWholeFileLimit = 1 << 20;

std::vector<CachedFile> cache;           // most recently used last
std::vector<CachedSection> sectionCache; // most recently used last
uint64_t parseCount = 0;

void Forget(const std::string& name) {
    std::erase_if(cache, [&](const CachedFile& entry) { return entry.name == name; });
    std::erase_if(sectionCache, [&](const CachedSection& entry) { return entry.name == name; });
}

bool WholeFileCached(const std::string& name) {
    return std::any_of(cache.begin(), cache.end(), [&](const CachedFile& entry) { return entry.name == name; });
}

const Document& Remember(CachedFile file) {
    Forget(file.name);
    if (cache.size() >= kCacheEntries) cache.erase(cache.begin());
    cache.push_back(std::move(file));
    return *cache.back().document;
}

// Parses an opened version whole, for the cache.
CachedFile Load(const std::string& name, FileVersion file) {
    ++parseCount;
    std::string bytes = Readable(file.ReadWhole());
    return CachedFile{name, std::move(file), std::make_unique<Document>(std::move(bytes))};
}

// The document of the entry of `entries` that `matches` (one of the file
// `name`) while the file on disk is still the version it was made from: the
// entry is then the most recently used. nullptr when the file is gone (every
// entry of it forgotten); nullopt when there is no such entry or the file changed.
template <class Entry, class Matches>
std::optional<const Document*> FreshEntry(std::vector<Entry>& entries, const std::string& name, Matches&& matches) {
    const auto cached = std::find_if(entries.begin(), entries.end(), matches);
    if (cached == entries.end()) return std::nullopt;
    switch (files::Check(name, cached->file.Version())) {
    case files::Freshness::Missing: Forget(name); return nullptr;
    case files::Freshness::Current:
        std::rotate(cached, cached + 1, entries.end());
        return entries.back().document.get();
    case files::Freshness::Changed: break;
    }
    return std::nullopt;
}

// The parsed file for a read: the cached one while the file on disk is the
// same version, else read again. nullptr when there is no file to read.
const Document* DocumentForReading(const std::string& name) {
    // Only a cached copy needs a look at the disk to tell whether it is still
    // current; a file not read before is read straight away.
    if (const std::optional<const Document*> fresh =
            FreshEntry(cache, name, [&](const CachedFile& entry) { return entry.name == name; }))
        return *fresh;
    std::optional<FileVersion> opened = FileVersion::Open(name);
    if (!opened) {
        Forget(name);
        return nullptr;
    }
    return &Remember(Load(name, std::move(*opened)));
}

// The document to read `section` (stripped) from: the whole file's for a
// small file (the cached one while the file on disk is the same version), a
// copy of the section alone for a large one (likewise cached). nullptr when
// there is no file to read.
const Document* DocumentForSection(const std::string& name, std::string_view section) {
    if (WholeFileCached(name)) return DocumentForReading(name);
    if (const std::optional<const Document*> fresh = FreshEntry(sectionCache, name, [&](const CachedSection& entry) {
            return entry.name == name && platform::EqualsIgnoringCase(entry.section, section);
        }))
        return *fresh;
    std::optional<FileVersion> opened = FileVersion::Open(name);
    if (!opened) {
        Forget(name);
        return nullptr;
    }
    // Read whole from the handle just opened: no cached version of it exists
    // (checked above), so there is nothing to compare it with. A file saved
    // as UTF-16LE is read through its whole converted text.
    if (opened->Size() <= kWholeFileLimit || opened->IsUtf16Le()) return &Remember(Load(name, std::move(*opened)));
    std::unique_ptr<Document> copy = ReadSectionAlone(*opened, opened->Size(), section);
    ++parseCount;
    // Other versions of the file are of no more use.
    std::erase_if(cache, [&](const CachedFile& entry) { return entry.name == name; });
    std::erase_if(sectionCache, [&](const CachedSection& entry) {
        return entry.name == name && files::Check(name, entry.file.Version()) != files::Freshness::Current;
    });
    if (sectionCache.size() >= kCacheEntries) sectionCache.erase(sectionCache.begin());
    sectionCache.push_back(CachedSection{name, std::move(*opened), std::string(section), std::move(copy)});
    return sectionCache.back().document.get();
}

// The plan of one edit, its names and values checked first.
Splice PlanEdit(const Document& document, const ProfileEdit& edit) {
    if (edit.removeSection) {
        if (!IsWritable(edit.section, "", "")) Raise(ERR_INVALID_ARGUMENT);
        return PlanSectionRemoval(document, StripBlanks(edit.section));
    }
    for (const auto& [key, value] : edit.keys)
        if (!IsWritable(edit.section, key, value)) Raise(ERR_INVALID_ARGUMENT);
    std::vector<KeyWrite> writes;
    writes.reserve(edit.keys.size());
    for (const auto& [key, value] : edit.keys) writes.push_back({StripBlanks(key), StripLeadingBlanks(value)});
    return PlanWrite(document, StripBlanks(edit.section), writes);
}

// Calls the commit hook, if there is one, with what it may do to `old`.
void CallHook(const ProfileCommitHook& hook, files::Replacement& replacement, const files::Version* old,
              const Document* current) {
    if (!hook) return;
    ProfileCommit commit{current, {}};
    if (old != nullptr)
        commit.keepReplacedAs = [&](std::string_view fileName) { return replacement.KeepOld(*old, fileName); };
    hook(commit);
}

// Raises ERR_PATH_FILE_ACCESS when `name` is a file saved as UTF-16LE: a
// write would splice single-byte lines into its text, a mix no editor reads.
void RefuseUtf16(const std::string& name) {
    if (std::optional<FileVersion> file = FileVersion::Open(name); file && file->IsUtf16Le()) Raise(ERR_PATH_FILE_ACCESS);
}

// The file about to be changed, under its lock: what the store names it,
// the replacement holding the lock, and the version read afresh under it
// (none when there is no file). A file saved as UTF-16LE is refused.
struct LockedFile {
    std::string target;
    std::unique_ptr<files::Replacement> replacement;
    std::optional<FileVersion> old;
};

LockedFile Lock(std::string_view file) {
    LockedFile locked;
    locked.target = files::LocateForWriting(file);
    RefuseUtf16(locked.target);
    locked.replacement = std::make_unique<files::Replacement>(locked.target);
    // Read afresh under the lock: what another writer just replaced must be
    // the base of this write. A cached copy goes first, so that only one is held.
    Forget(locked.target);
    locked.old = FileVersion::Open(locked.target);
    // Looked at again under the lock: the file may have been saved as UTF-16LE
    // since the look before it.
    if (locked.old && locked.old->IsUtf16Le()) Raise(ERR_PATH_FILE_ACCESS);
    return locked;
}

// Commits a plan of the whole file (or of a part placed in it): its text
// pieces written, its pieces of the old bytes copied from the old version.
void CommitSplice(LockedFile& locked, const Splice& splice, const ProfileCommitHook& beforeReplace,
                  const Document* current) {
    std::vector<files::Replacement::Piece> pieces;
    pieces.reserve(splice.pieces.size());
    for (const Splice::Piece& piece : splice.pieces) {
        if (piece.fromText) pieces.push_back({std::string_view(splice.text).substr(piece.offset, piece.length)});
        else if (piece.length > 0) pieces.push_back({{}, piece.offset, piece.length});
    }
    const files::Version* oldVersion = locked.old ? &locked.old->Version() : nullptr;
    locked.replacement->Commit(oldVersion, pieces,
                               [&] { CallHook(beforeReplace, *locked.replacement, oldVersion, current); });
}

// A change of `section` (stripped) of `file`, planned under the lock. The
// file is neither parsed nor held whole: one scan finds the section, only its
// lines are parsed and shown to the planner, and the stretches before and
// after it are copied from the old version by the store.
bool Edit(std::string_view file, std::string_view section, const ProfilePlanner& plan,
          const ProfileCommitHook& beforeReplace) {
    LockedFile locked = Lock(file);
    MemoryBytes none({});
    const SectionPart part =
        locked.old ? ReadSectionPart(*locked.old, locked.old->Size(), section) : ReadSectionPart(none, 0, section);
    const Document* current = locked.old ? part.document.get() : nullptr;
    const std::optional<ProfileEdit> edit = plan(current);
    if (!edit) return false;
    // The planner may change only the section it was shown.
    if (!platform::EqualsIgnoringCase(StripBlanks(edit->section), section)) Raise(ERR_INVALID_ARGUMENT);
    const Splice splice = PlaceInFile(part, PlanEdit(*part.document, *edit));
    if (!splice.changed) return false;
    CommitSplice(locked, splice, beforeReplace, current);
    return true;
}

// The whole file as a document, read from the version under the lock.
std::unique_ptr<Document> WholeDocument(LockedFile& locked) {
    return std::make_unique<Document>(locked.old ? locked.old->ReadWhole() : std::string());
}

bool EditSections(std::string_view file, const ProfileSectionsPlanner& plan, const ProfileCommitHook& beforeReplace) {
    LockedFile locked = Lock(file);
    const std::unique_ptr<Document> document = WholeDocument(locked);
    const Document* current = locked.old ? document.get() : nullptr;
    const std::vector<ProfileEdit> edits = plan(current);
    // The keys and names the plan of each edit reads, kept while it is made.
    std::vector<std::vector<KeyWrite>> writes;
    writes.reserve(edits.size());
    std::vector<SectionChange> changes;
    changes.reserve(edits.size());
    for (const ProfileEdit& edit : edits) {
        if (!IsWritable(edit.section, "", "")) Raise(ERR_INVALID_ARGUMENT);
        std::vector<KeyWrite>& keys = writes.emplace_back();
        for (const auto& [key, value] : edit.keys) {
            if (!IsWritable(edit.section, key, value)) Raise(ERR_INVALID_ARGUMENT);
            keys.push_back({StripBlanks(key), StripLeadingBlanks(value)});
        }
        changes.push_back({StripBlanks(edit.section), keys, edit.removeSection});
    }
    const Splice splice = PlanChanges(*document, changes);
    if (!splice.changed) return false;
    CommitSplice(locked, splice, beforeReplace, current);
    return true;
}

// The sections a change in place is of: where each lies in the file, and
// where it starts in the document of them alone.
struct SectionParts {
    struct Part {
        uint64_t begin = 0; // the header line's first byte
        uint64_t end = 0;   // the next header line's first byte, or the end of the file
        size_t start = 0;   // where its bytes start in the document
    };
    std::vector<Part> parts; // in file order
    std::unique_ptr<Document> document;
};

// One walk of the header lines, then each section's bytes read at its place.
// The document starts with a line break, so that the first section's header
// is never taken for the start of a file (a byte-order mark's bytes in it).
SectionParts ReadSectionParts(FileVersion& file, const std::vector<std::string>& sections) {
    std::unordered_set<std::string> wanted;
    std::string folded;
    for (const std::string& section : sections) {
        folded.assign(StripBlanks(section));
        for (char& c : folded) c = platform::LowerAscii(c);
        if (!folded.empty()) wanted.insert(folded);
    }
    SectionParts result;
    SequentialBytes source(file);
    HeaderLines headers(source);
    bool open = false; // the last part ends at the next header
    while (const std::optional<HeaderLine> header = headers.Next()) {
        if (open) result.parts.back().end = header->begin;
        open = false;
        folded.assign(header->name);
        for (char& c : folded) c = platform::LowerAscii(c);
        if (wanted.erase(folded) == 0) continue; // not asked for, or not the first of its name
        result.parts.push_back({header->begin, 0, 0});
        open = true;
    }
    if (open) result.parts.back().end = headers.Passed();
    std::string bytes = "\n";
    for (SectionParts::Part& part : result.parts) {
        part.start = bytes.size();
        const auto length = static_cast<size_t>(part.end - part.begin);
        bytes.resize(part.start + length);
        if (file.ReadAt(part.begin, bytes.data() + part.start, length) != length) Raise(ERR_DEVICE_IO); // the file shrank
    }
    result.document = std::make_unique<Document>(std::move(bytes), headers.LineEnding());
    return result;
}

// A plan made on the document of the parts, as the whole file's: its pieces
// of the document's bytes moved to their places in the file, the bytes
// before, between and after the parts kept. A piece of text at the point
// where one part meets the next belongs to the first (new keys at its end:
// a write never inserts before a header), so the stretch between them
// follows it.
Splice PlaceParts(const SectionParts& sections, Splice planned, uint64_t fileSize) {
    const std::vector<SectionParts::Part>& parts = sections.parts;
    Splice splice;
    splice.text = std::move(planned.text);
    splice.changed = true;
    const auto keep = [&](uint64_t from, uint64_t to) {
        if (to > from) splice.pieces.push_back({false, static_cast<size_t>(from), static_cast<size_t>(to - from)});
    };
    keep(0, parts.front().begin);
    size_t next = 1; // the next part whose start is still to be passed
    const auto passStarts = [&](size_t at, bool reached) {
        while (next < parts.size() && (parts[next].start < at || (reached && parts[next].start == at))) {
            keep(parts[next - 1].end, parts[next].begin);
            ++next;
        }
    };
    const size_t total = sections.document->Bytes().size();
    size_t lastEnd = 1;
    for (const Splice::Piece& piece : planned.pieces) {
        if (piece.fromText) {
            passStarts(lastEnd, false);
            splice.pieces.push_back(piece);
            continue;
        }
        size_t from = std::max<size_t>(piece.offset, 1); // the leading line break is no byte of the file
        const size_t to = piece.offset + piece.length;
        if (to <= from) continue;
        passStarts(from, true);
        while (from < to) {
            const SectionParts::Part& part = parts[next - 1];
            const size_t stop = std::min(to, next < parts.size() ? parts[next].start : total);
            keep(part.begin + (from - part.start), part.begin + (stop - part.start));
            from = stop;
            if (from < to) passStarts(from, true);
        }
        lastEnd = to;
    }
    passStarts(total + 1, true);
    keep(parts.back().end, fileSize);
    return splice;
}

bool EditSectionsInPlace(std::string_view file, const std::vector<std::string>& sections,
                         const ProfileSectionsPlanner& plan, const ProfileCommitHook& beforeReplace) {
    LockedFile locked = Lock(file);
    if (!locked.old) {
        if (!plan(nullptr).empty()) Raise(ERR_INVALID_ARGUMENT); // no section to change
        return false;
    }
    const SectionParts parts = ReadSectionParts(*locked.old, sections);
    const Document& document = *parts.document;
    const std::vector<ProfileEdit> edits = plan(&document);
    std::vector<std::vector<KeyWrite>> writes;
    writes.reserve(edits.size());
    std::vector<SectionChange> changes;
    changes.reserve(edits.size());
    for (const ProfileEdit& edit : edits) {
        if (!IsWritable(edit.section, "", "")) Raise(ERR_INVALID_ARGUMENT);
        // Only the sections read can change: a new one would belong at the file's end.
        if (document.FindSection(StripBlanks(edit.section)) == nullptr || StripBlanks(edit.section).empty())
            Raise(ERR_INVALID_ARGUMENT);
        std::vector<KeyWrite>& keys = writes.emplace_back();
        for (const auto& [key, value] : edit.keys) {
            if (!IsWritable(edit.section, key, value)) Raise(ERR_INVALID_ARGUMENT);
            keys.push_back({StripBlanks(key), StripLeadingBlanks(value)});
        }
        changes.push_back({StripBlanks(edit.section), keys, edit.removeSection});
    }
    Splice planned = PlanChanges(document, changes);
    if (!planned.changed) return false;
    const Splice splice = PlaceParts(parts, std::move(planned), locked.old->Size());
    CommitSplice(locked, splice, beforeReplace, &document);
    return true;
}

bool ReplaceContent(std::string_view file, const ProfileContentPlanner& plan, const ProfileCommitHook& beforeReplace) {
    LockedFile locked = Lock(file);
    const std::unique_ptr<Document> document = WholeDocument(locked);
    const Document* current = locked.old ? document.get() : nullptr;
    const std::optional<std::string> content = plan(current);
    if (!content || (locked.old && *content == document->Bytes())) return false;
    Splice splice;
    splice.text = *content;
    splice.changed = true;
    if (!splice.text.empty()) splice.pieces.push_back({true, 0, splice.text.size()});
    CommitSplice(locked, splice, beforeReplace, current);
    return true;
}

void WriteKeys(std::string_view section, const ProfileKeys& keys, std::string_view file) {
    for (const auto& [key, value] : keys)
        if (!IsWritable(section, key, value)) Raise(ERR_INVALID_ARGUMENT);
    if (keys.empty()) return;
    Edit(file, StripBlanks(section), [&](const Document*) { return ProfileEdit{std::string(section), keys, false}; },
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
        const std::string_view wanted = StripBlanks(section);
        const Document* document = DocumentForSection(files::Locate(file), wanted);
        if (document == nullptr) return Cut(defaultValue, size);
        const Section* found = document->FindSection(wanted);
        if (found == nullptr) return Cut(defaultValue, size);
        const std::optional<KeyLine> line = document->FindKey(*found, StripBlanks(key));
        if (!line || !line->hasEquals) return Cut(defaultValue, size);
        return Cut(Unquote(line->value), size);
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
        if (!IsWritable(section, "", "")) Raise(ERR_INVALID_ARGUMENT);
        return Edit(file, StripBlanks(section),
                    [&](const Document*) { return ProfileEdit{std::string(section), {}, true}; }, {});
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

bool EditProfile(std::string_view file, std::string_view section, const ProfilePlanner& plan,
                 const ProfileCommitHook& beforeReplace) {
    try {
        if (!IsWritable(section, "", "")) Raise(ERR_INVALID_ARGUMENT);
        return Edit(file, StripBlanks(section), plan, beforeReplace);
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

bool EditProfileSections(std::string_view file, const ProfileSectionsPlanner& plan, const ProfileCommitHook& beforeReplace) {
    try {
        return EditSections(file, plan, beforeReplace);
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

bool EditProfileSectionsInPlace(std::string_view file, const std::vector<std::string>& sections,
                                const ProfileSectionsPlanner& plan, const ProfileCommitHook& beforeReplace) {
    try {
        return EditSectionsInPlace(file, sections, plan, beforeReplace);
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

bool ReplaceProfileContent(std::string_view file, const ProfileContentPlanner& plan, const ProfileCommitHook& beforeReplace) {
    try {
        return ReplaceContent(file, plan, beforeReplace);
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

std::optional<ProfileSectionCopy> GetProfileSection(std::string_view section, std::string_view file) {
    try {
        const std::string_view wanted = StripBlanks(section);
        const Document* document = DocumentForSection(files::Locate(file), wanted);
        if (document == nullptr) return std::nullopt;
        const Section* found = wanted.empty() ? nullptr : document->FindSection(wanted);
        if (found == nullptr) return std::nullopt;
        return ProfileSectionCopy{std::string(found->name), std::string(SectionText(*document, *found))};
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

SectionNames GetProfileSectionNames(std::string_view file) {
    try {
        // The names alone need no parsed copy of the file: it is read in
        // blocks, unless a current copy is at hand already.
        const std::string name = files::Locate(file);
        if (WholeFileCached(name)) {
            const Document* document = DocumentForReading(name);
            if (document == nullptr) Raise(ERR_FILE_NOT_FOUND);
            SectionNames names;
            const std::vector<Section>& sections = document->Sections();
            for (size_t n = 1; n < sections.size(); ++n) names.Add(sections[n].name);
            return names;
        }
        std::optional<FileVersion> opened = FileVersion::Open(name);
        if (!opened) Raise(ERR_FILE_NOT_FOUND);
        if (opened->IsUtf16Le()) {
            const std::string text = Readable(opened->ReadWhole());
            TextSource source(text);
            return ScanSectionNames(source, text.size());
        }
        SequentialBytes source(*opened);
        return ScanSectionNames(source, opened->Size());
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

void ForEachProfileSection(std::string_view file,
                           const std::function<bool(std::string_view name, std::string_view text)>& visit) {
    try {
        std::optional<FileVersion> opened = FileVersion::Open(files::Locate(file));
        if (!opened) Raise(ERR_FILE_NOT_FOUND);
        if (opened->IsUtf16Le()) {
            const std::string text = Readable(opened->ReadWhole());
            MemoryBytes bytes(text);
            return ForEachSection(bytes, text.size(), visit);
        }
        ForEachSection(*opened, opened->Size(), visit);
    } catch (const std::bad_alloc&) {
        Raise(ERR_OUT_OF_MEMORY);
    }
}

namespace testing {

uint64_t ParseCount() { return parseCount; }

void ForgetCache() {
    cache.clear();
    sectionCache.clear();
}

} // namespace testing

} // namespace profile

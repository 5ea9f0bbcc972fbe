// The bytes of an INI profile file: parsing, key lookup and the plan of a
// write. Nothing here touches the file system (profile/profile.cpp does).
//
// Parsing is one pass over the bytes that finds the section headers and
// indexes them by name; keys are looked up by walking the lines of their
// section. Names and values are string_views into the bytes the Document
// owns, so a file costs its own size plus a few words per section.
#pragma once

#include "profile/grammar.h"
#include "profile/name_index.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

struct Section {
    std::string_view name;  // stripped, as it stands in the file
    size_t headerBegin = 0; // first byte of the header line (the body start for the nameless section)
    size_t bodyBegin = 0;   // first byte after the header line and its line break
    size_t bodyEnd = 0;     // first byte of the next header line, or the end of the bytes
    uint64_t nameHash = 0;  // of the name with A-Z folded, taken while the header is at hand
};

class Document {
public:
    explicit Document(std::string bytes);
    // A document of a part of a file (from the first byte of a line on) that
    // takes the file's line ending ("\r\n", "\n" or "\r") instead of its own.
    Document(std::string bytes, std::string_view fileLineEnding);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::string& Bytes() const { return bytes_; }
    // The line break the file uses first; CR LF when it has none.
    std::string_view LineEnding() const { return lineEnding_; }
    // The first section of that name (stripped, case of A-Z ignored); "" is the
    // part above the first header, which always exists.
    const Section* FindSection(std::string_view name) const;
    // The first key line of that name in the section.
    std::optional<KeyLine> FindKey(const Section& section, std::string_view key) const;
    const std::vector<Section>& Sections() const { return sections_; }

private:
    std::string bytes_;
    std::string_view lineEnding_;
    std::vector<Section> sections_; // sections_[0] is the nameless one
    NameIndex index_;               // the first section of each name
};

// One key of a write: the key stripped, the value with its leading blanks removed.
struct KeyWrite {
    std::string_view key;
    std::string_view value;
};

// The new content of a file as pieces taken in order from the old bytes or
// from `text`. `changed` is false when the write would leave every value as it is.
struct Splice {
    struct Piece {
        bool fromText = false;
        size_t offset = 0;
        size_t length = 0;
    };
    std::vector<Piece> pieces;
    std::string text;
    bool changed = false;
};

// Plans the write of `keys` into `section` (stripped): existing keys (first
// match) change their value in place; new keys become the last lines of the
// section, after its last non-blank line; a new section goes to the end of the
// file. Of a key named twice the last value counts. The inputs must be
// writable (IsWritable).
Splice PlanWrite(const Document& document, std::string_view section, std::span<const KeyWrite> keys);

// The bytes a section holds in the file: from the first byte of its header
// line to the first byte of the next header line (or the end of the file).
std::string_view SectionText(const Document& document, const Section& section);

// Plans the removal of the first section named `section` (stripped, case of
// A-Z ignored), the one every read and write addresses: its header line and
// every line up to the next header go, every other byte stays. A later
// section of the same name is kept (and becomes the one addressed). Nothing
// changes when there is no such section; the part above the first header
// (the name "") is never removed.
Splice PlanSectionRemoval(const Document& document, std::string_view section);

// One section's part of a change of several sections at once: its keys
// written as PlanWrite writes them, or the section removed as
// PlanSectionRemoval removes it.
struct SectionChange {
    std::string_view section; // stripped
    std::span<const KeyWrite> keys;
    bool remove = false;
};

// The plan of several sections' changes in one: each as its own plan would
// make it, the new sections at the end of the file in the order given. Two
// changes of one section (names compared without regard to the case of A-Z)
// are refused (ERR_INVALID_ARGUMENT).
Splice PlanChanges(const Document& document, std::span<const SectionChange> changes);

// The whole new content of a plan, for tests and small files.
std::string Render(const Document& document, const Splice& splice);

} // namespace profile

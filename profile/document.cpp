#include "profile/document.h"

#include "platform/ascii.h"
#include "platform/errors.h"
#include "profile/header_lines.h"

#include <algorithm>

namespace profile {

using platform::EqualsIgnoringCase;

Document::Document(std::string bytes) : bytes_(std::move(bytes)) {
    HeaderLines headers{std::string_view(bytes_)};
    const auto start = static_cast<size_t>(headers.ContentStart());
    sections_.push_back(Section{std::string_view{}, start, start, bytes_.size(), FoldedHash({})});
    while (const std::optional<HeaderLine> header = headers.Next()) {
        sections_.back().bodyEnd = static_cast<size_t>(header->begin);
        sections_.push_back(Section{header->name, static_cast<size_t>(header->begin), static_cast<size_t>(header->next),
                                    bytes_.size(), FoldedHash(header->name)});
    }
    lineEnding_ = headers.LineEnding();
    const auto nameOf = [this](uint32_t n) { return sections_[n].name; };
    const auto hashOf = [this](uint32_t n) { return sections_[n].nameHash; };
    index_.Reserve(sections_.size(), nameOf, hashOf);
    for (size_t number = 0; number < sections_.size(); ++number)
        index_.Add(sections_[number].name, sections_[number].nameHash, static_cast<uint32_t>(number), nameOf, hashOf);
}

Document::Document(std::string bytes, std::string_view fileLineEnding) : Document(std::move(bytes)) {
    lineEnding_ = fileLineEnding == "\n" ? "\n" : fileLineEnding == "\r" ? "\r" : "\r\n";
}

const Section* Document::FindSection(std::string_view name) const {
    const std::optional<uint32_t> number =
        index_.Find(name, FoldedHash(name), [this](uint32_t n) { return sections_[n].name; });
    return number ? &sections_[*number] : nullptr;
}

std::optional<KeyLine> Document::FindKey(const Section& section, std::string_view key) const {
    const char* data = bytes_.data();
    size_t pos = section.bodyBegin;
    while (pos < section.bodyEnd) {
        const size_t end = LineEnd(data, pos, section.bodyEnd);
        const BodyLine line = ReadBodyLine(std::string_view(data + pos, end - pos), pos);
        if (line.key && EqualsIgnoringCase(line.key->key, key)) return line.key;
        pos = AfterLineBreak(data, end, section.bodyEnd);
    }
    return std::nullopt;
}

namespace {

// A Splice, piece by piece.
class SpliceBuilder {
public:
    void KeepOld(size_t from, size_t to) {
        if (to > from) splice_.pieces.push_back({false, from, to - from});
    }
    void AddText(std::string_view text) {
        if (text.empty()) return;
        splice_.pieces.push_back({true, splice_.text.size(), text.size()});
        splice_.text.append(text);
    }
    Splice Changed() && {
        splice_.changed = true;
        return std::move(splice_);
    }

private:
    Splice splice_;
};

// One change of the old bytes: [begin, end) becomes `text`.
struct Edit {
    size_t begin;
    size_t end;
    std::string text;
};

// A key named twice: the last value at the first one's place.
std::vector<KeyWrite> MergeRepeatedKeys(std::span<const KeyWrite> keys) {
    std::vector<KeyWrite> writes;
    writes.reserve(keys.size());
    for (const KeyWrite& write : keys) {
        auto same = std::find_if(writes.begin(), writes.end(), [&](const KeyWrite& w) { return EqualsIgnoringCase(w.key, write.key); });
        if (same != writes.end()) same->value = write.value;
        else writes.push_back(write);
    }
    return writes;
}

// "key=value" lines, each ended by `eol`.
void AppendKeyLines(std::string& out, const std::vector<const KeyWrite*>& lines, std::string_view eol) {
    for (const KeyWrite* write : lines) {
        out.append(write->key);
        out += '=';
        out.append(write->value);
        out.append(eol);
    }
}

// A line added at `at` needs a line break before it when the line it follows has none.
bool BreakNeededAt(const std::string& bytes, size_t at) { return at > ContentStart(bytes) && !IsLineBreak(bytes[at - 1]); }

// The text of a section the file does not have, with every key: it goes to
// the file's end.
std::string NewSection(const Document& document, std::string_view section, const std::vector<KeyWrite>& writes) {
    const std::string_view eol = document.LineEnding();
    std::vector<const KeyWrite*> lines;
    for (const KeyWrite& write : writes) lines.push_back(&write);
    std::string text;
    text += '[';
    text.append(section);
    text += ']';
    text.append(eol);
    AppendKeyLines(text, lines, eol);
    return text;
}

// What a section holds for the keys written.
struct WrittenKeys {
    std::vector<std::optional<KeyLine>> existing; // per write: its key's line (the first match), if any
    size_t insertAt = 0;                          // where new lines go: after the last non-blank line
};

WrittenKeys FindWrittenKeys(const Document& document, const Section& section, const std::vector<KeyWrite>& writes) {
    const std::string& bytes = document.Bytes();
    WrittenKeys scan{std::vector<std::optional<KeyLine>>(writes.size()), section.bodyBegin};
    for (size_t pos = section.bodyBegin; pos < section.bodyEnd;) {
        const size_t end = LineEnd(bytes.data(), pos, section.bodyEnd);
        const size_t next = AfterLineBreak(bytes.data(), end, section.bodyEnd);
        const BodyLine line = ReadBodyLine(std::string_view(bytes).substr(pos, end - pos), pos);
        if (!line.blank) scan.insertAt = next;
        if (line.key) {
            for (size_t i = 0; i < writes.size(); ++i)
                if (!scan.existing[i] && EqualsIgnoringCase(line.key->key, writes[i].key)) {
                    scan.existing[i] = line.key;
                    break;
                }
        }
        pos = next;
    }
    return scan;
}

// The edit of an existing key's line for a new value; none when the value stays as it is.
std::optional<Edit> ValueEdit(const KeyLine& line, const KeyWrite& write) {
    if (!line.hasEquals) return Edit{line.keyEnd, line.keyEnd, '=' + std::string(write.value)};
    if (line.value == StripBlanks(write.value)) return std::nullopt;
    return Edit{line.valueBegin, line.valueEnd, std::string(write.value)};
}

// The lines of new keys, inserted at `at` in the old bytes.
Edit AddedLines(const Document& document, size_t at, const std::vector<const KeyWrite*>& added) {
    const std::string& bytes = document.Bytes();
    std::string text;
    if (BreakNeededAt(bytes, at)) text.append(document.LineEnding());
    AppendKeyLines(text, added, document.LineEnding());
    // In a file that breaks its lines with a lone CR, a last added CR right
    // before an empty line ended by LF would read as one CR LF with it, and
    // that empty line would be gone: the added line ends in CR LF instead.
    if (text.back() == '\r' && at < bytes.size() && bytes[at] == '\n') text += '\n';
    return Edit{at, at, std::move(text)};
}

// The old bytes with `edits` (in order of position, none overlapping) made.
Splice Spliced(const Document& document, const std::vector<Edit>& edits) {
    SpliceBuilder splice;
    size_t cursor = 0;
    for (const Edit& edit : edits) {
        splice.KeepOld(cursor, edit.begin);
        splice.AddText(edit.text);
        cursor = edit.end;
    }
    splice.KeepOld(cursor, document.Bytes().size());
    return std::move(splice).Changed();
}

// The edits of one section's write: the changed values in place, the new
// keys after its last non-blank line.
void AddWriteEdits(const Document& document, const Section& section, const std::vector<KeyWrite>& writes,
                   std::vector<Edit>& edits) {
    const WrittenKeys scan = FindWrittenKeys(document, section, writes);
    std::vector<const KeyWrite*> added;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (!scan.existing[i]) added.push_back(&writes[i]);
        else if (std::optional<Edit> edit = ValueEdit(*scan.existing[i], writes[i])) edits.push_back(*std::move(edit));
    }
    // New lines come after the last non-blank line, so after every key line edited.
    if (!added.empty()) edits.push_back(AddedLines(document, scan.insertAt, added));
}

} // namespace

Splice PlanChanges(const Document& document, std::span<const SectionChange> changes) {
    // Two changes of one section, found among the names folded and sorted: an
    // import changes tens of thousands of sections at once, too many to
    // compare each with every other.
    std::vector<std::string> folded;
    folded.reserve(changes.size());
    for (const SectionChange& change : changes) {
        std::string& name = folded.emplace_back(change.section);
        for (char& c : name) c = platform::LowerAscii(c);
    }
    std::sort(folded.begin(), folded.end());
    if (std::adjacent_find(folded.begin(), folded.end()) != folded.end()) platform::Raise(platform::ERR_INVALID_ARGUMENT);

    std::vector<Edit> edits;
    std::string appended; // the new sections, at the end of the file
    for (const SectionChange& change : changes) {
        if (change.remove) {
            // A header starts a line, and so does the next one: what stays
            // before and after the removed lines meets at a line break.
            const Section* found = change.section.empty() ? nullptr : document.FindSection(change.section);
            if (found != nullptr) edits.push_back({found->headerBegin, found->bodyEnd, {}});
            continue;
        }
        const std::vector<KeyWrite> writes = MergeRepeatedKeys(change.keys);
        if (writes.empty()) continue;
        if (const Section* found = document.FindSection(change.section)) AddWriteEdits(document, *found, writes, edits);
        else appended += NewSection(document, change.section, writes);
    }
    // In order of place; where an insertion and a removal start at one byte
    // (new keys at the end of the section before a removed one), the insertion first.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
    if (!appended.empty()) {
        const std::string& bytes = document.Bytes();
        const size_t size = bytes.size();
        // A line break first where the new content's last line has none: the
        // end of what an edit that reaches the file's end leaves, else the file's own.
        size_t before = size; // the new content so far ends with bytes[before - 1] ...
        std::string_view ending; // ... or with this text
        if (!edits.empty() && edits.back().end == size) {
            if (!edits.back().text.empty()) ending = edits.back().text;
            else before = edits.back().begin;
        }
        const bool needsBreak =
            ending.empty() ? BreakNeededAt(bytes, before) : !IsLineBreak(ending.back());
        if (needsBreak) appended.insert(0, document.LineEnding());
        edits.push_back({size, size, std::move(appended)});
    }
    if (edits.empty()) return {};
    return Spliced(document, edits);
}

Splice PlanWrite(const Document& document, std::string_view section, std::span<const KeyWrite> keys) {
    const SectionChange change{section, keys, false};
    return PlanChanges(document, std::span<const SectionChange>(&change, 1));
}

std::string_view SectionText(const Document& document, const Section& section) {
    return std::string_view(document.Bytes()).substr(section.headerBegin, section.bodyEnd - section.headerBegin);
}

Splice PlanSectionRemoval(const Document& document, std::string_view section) {
    const SectionChange change{section, {}, true};
    return PlanChanges(document, std::span<const SectionChange>(&change, 1));
}

std::string Render(const Document& document, const Splice& splice) {
    if (!splice.changed) return document.Bytes();
    std::string out;
    for (const Splice::Piece& piece : splice.pieces)
        out.append((piece.fromText ? std::string_view(splice.text) : std::string_view(document.Bytes())).substr(piece.offset, piece.length));
    return out;
}

} // namespace profile

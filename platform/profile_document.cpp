#include "platform/profile_document.h"

#include "platform/ascii.h"

#include <algorithm>
#include <cstring>

namespace platform::ini {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

size_t ContentStart(std::string_view bytes) { return bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0; }

// The end of the line that starts at `pos` (its first CR or LF, or `limit`).
size_t LineEnd(const char* data, size_t pos, size_t limit) {
    while (pos < limit && !IsLineBreak(data[pos])) ++pos;
    return pos;
}

// The start of the next line, given where this one's text ends.
size_t AfterLineBreak(const char* data, size_t end, size_t limit) {
    if (end >= limit) return end;
    if (data[end] == '\r' && end + 1 < limit && data[end + 1] == '\n') return end + 2;
    return end + 1;
}

// One line of a section body, as rules for reading see it.
struct LineInfo {
    bool blank = true; // nothing but blanks before the first NUL
    bool isKey = false;
    KeyLine key;
};

LineInfo ParseLine(const std::string& bytes, size_t begin, size_t end) {
    const char* data = bytes.data();
    LineInfo info;
    // A NUL ends the useful part of the line.
    if (const void* nul = std::memchr(data + begin, '\0', end - begin)) end = static_cast<size_t>(static_cast<const char*>(nul) - data);
    while (begin < end && IsBlank(data[begin])) ++begin;
    while (end > begin && IsBlank(data[end - 1])) --end;
    if (begin == end) return info;
    info.blank = false;
    if (data[begin] == ';') return info;
    info.isKey = true;
    const std::string_view text(data + begin, end - begin);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        info.key.key = text;
        info.key.keyEnd = end;
        info.key.valueBegin = info.key.valueEnd = end;
        return info;
    }
    const std::string_view key = StripBlanks(text.substr(0, equals));
    info.key.key = key;
    info.key.hasEquals = true;
    info.key.keyEnd = static_cast<size_t>(key.data() - data) + key.size();
    size_t valueBegin = begin + equals + 1;
    while (valueBegin < end && IsBlank(data[valueBegin])) ++valueBegin;
    info.key.valueBegin = valueBegin;
    info.key.valueEnd = end;
    info.key.value = std::string_view(data + valueBegin, end - valueBegin);
    return info;
}

} // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

std::string_view StripLeadingBlanks(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    return text.substr(begin);
}

std::string_view StripBlanks(std::string_view text) {
    text = StripLeadingBlanks(text);
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

bool EqualsFolded(std::string_view a, std::string_view b) { return EqualsIgnoringCase(a, b); }

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
    constexpr std::string_view lineSplitters{"\r\n\0", 3};
    for (std::string_view text : {section, key, value})
        if (text.find_first_of(lineSplitters) != std::string_view::npos) return false;
    if (StripBlanks(section).find(']') != std::string_view::npos) return false;
    const std::string_view name = StripBlanks(key);
    if (name.find('=') != std::string_view::npos) return false;
    if (!name.empty() && (name.front() == '[' || name.front() == ';')) return false;
    return true;
}

uint64_t FoldedHash(std::string_view text) {
    uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (char c : text) {
        hash ^= static_cast<unsigned char>(LowerAscii(c));
        hash *= 1099511628211ULL;
    }
    return hash;
}

Document::Document(std::string bytes) : bytes_(std::move(bytes)) {
    const char* data = bytes_.data();
    const size_t size = bytes_.size();
    const size_t start = ContentStart(bytes_);

    lineEnding_ = "\r\n";
    const size_t firstBreak = LineEnd(data, start, size);
    if (firstBreak < size) {
        if (data[firstBreak] == '\n') lineEnding_ = "\n";
        else if (firstBreak + 1 >= size || data[firstBreak + 1] != '\n') lineEnding_ = "\r";
    }

    sections_.push_back(Section{std::string_view{}, start, start, size, FoldedHash({})});

    // A header is a line whose first non-blank byte is '[' and that holds a ']'
    // further on; find the '[' bytes and keep those that open a line.
    size_t pos = start;
    while (pos < size) {
        const void* hit = std::memchr(data + pos, '[', size - pos);
        if (hit == nullptr) break;
        const size_t open = static_cast<size_t>(static_cast<const char*>(hit) - data);
        size_t lineBegin = open;
        while (lineBegin > start && IsBlank(data[lineBegin - 1])) --lineBegin;
        if (lineBegin > start && !IsLineBreak(data[lineBegin - 1])) {
            pos = open + 1;
            continue;
        }
        const size_t lineEnd = LineEnd(data, open + 1, size);
        size_t usefulEnd = lineEnd;
        if (const void* nul = std::memchr(data + open, '\0', lineEnd - open))
            usefulEnd = static_cast<size_t>(static_cast<const char*>(nul) - data);
        size_t close = usefulEnd;
        while (close > open + 1 && data[close - 1] != ']') --close;
        const size_t next = AfterLineBreak(data, lineEnd, size);
        pos = next;
        if (close <= open + 1) continue; // no ']': an ordinary line
        --close;                         // the last ']'
        const std::string_view name = StripBlanks(std::string_view(data + open + 1, close - open - 1));
        sections_.back().bodyEnd = lineBegin;
        sections_.push_back(Section{name, lineBegin, next, size, FoldedHash(name)});
    }
    BuildIndex();
}

void Document::BuildIndex() {
    size_t slots = 8;
    while (slots < sections_.size() * 2) slots *= 2;
    index_.assign(slots, 0);
    const size_t mask = slots - 1;
    for (size_t number = 0; number < sections_.size(); ++number) {
        const Section& section = sections_[number];
        for (size_t slot = static_cast<size_t>(section.nameHash) & mask;; slot = (slot + 1) & mask) {
            if (index_[slot] == 0) {
                index_[slot] = static_cast<uint32_t>(number + 1);
                break;
            }
            const Section& other = sections_[index_[slot] - 1];
            if (other.nameHash == section.nameHash && EqualsFolded(other.name, section.name)) break; // the first counts
        }
    }
}

Document::Document(std::string bytes, std::string_view fileLineEnding) : Document(std::move(bytes)) {
    lineEnding_ = fileLineEnding == "\n" ? "\n" : fileLineEnding == "\r" ? "\r" : "\r\n";
}

const Section* Document::FindSection(std::string_view name) const {
    const uint64_t hash = FoldedHash(name);
    const size_t mask = index_.size() - 1;
    for (size_t slot = static_cast<size_t>(hash) & mask; index_[slot] != 0; slot = (slot + 1) & mask) {
        const Section& section = sections_[index_[slot] - 1];
        if (section.nameHash == hash && EqualsFolded(section.name, name)) return &section;
    }
    return nullptr;
}

std::optional<KeyLine> Document::FindKey(const Section& section, std::string_view key) const {
    const char* data = bytes_.data();
    size_t pos = section.bodyBegin;
    while (pos < section.bodyEnd) {
        const size_t end = LineEnd(data, pos, section.bodyEnd);
        const LineInfo line = ParseLine(bytes_, pos, end);
        if (line.isKey && EqualsFolded(line.key.key, key)) return line.key;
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
        auto same = std::find_if(writes.begin(), writes.end(), [&](const KeyWrite& w) { return EqualsFolded(w.key, write.key); });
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

// A section the file does not have goes to its end, with every key.
Splice AppendSection(const Document& document, std::string_view section, const std::vector<KeyWrite>& writes) {
    const std::string& bytes = document.Bytes();
    const std::string_view eol = document.LineEnding();
    std::vector<const KeyWrite*> lines;
    for (const KeyWrite& write : writes) lines.push_back(&write);
    std::string text;
    if (BreakNeededAt(bytes, bytes.size())) text.append(eol);
    text += '[';
    text.append(section);
    text += ']';
    text.append(eol);
    AppendKeyLines(text, lines, eol);
    SpliceBuilder splice;
    splice.KeepOld(0, bytes.size());
    splice.AddText(text);
    return std::move(splice).Changed();
}

// What a section holds for the keys written.
struct SectionScan {
    std::vector<std::optional<KeyLine>> existing; // per write: its key's line (the first match), if any
    size_t insertAt = 0;                          // where new lines go: after the last non-blank line
};

SectionScan ScanSection(const Document& document, const Section& section, const std::vector<KeyWrite>& writes) {
    const std::string& bytes = document.Bytes();
    SectionScan scan{std::vector<std::optional<KeyLine>>(writes.size()), section.bodyBegin};
    for (size_t pos = section.bodyBegin; pos < section.bodyEnd;) {
        const size_t end = LineEnd(bytes.data(), pos, section.bodyEnd);
        const size_t next = AfterLineBreak(bytes.data(), end, section.bodyEnd);
        const LineInfo line = ParseLine(bytes, pos, end);
        if (!line.blank) scan.insertAt = next;
        if (line.isKey) {
            for (size_t i = 0; i < writes.size(); ++i)
                if (!scan.existing[i] && EqualsFolded(line.key.key, writes[i].key)) {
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

} // namespace

Splice PlanWrite(const Document& document, std::string_view section, std::span<const KeyWrite> keys) {
    const std::vector<KeyWrite> writes = MergeRepeatedKeys(keys);
    if (writes.empty()) return {};
    const Section* found = document.FindSection(section);
    if (found == nullptr) return AppendSection(document, section, writes);

    const SectionScan scan = ScanSection(document, *found, writes);
    std::vector<Edit> edits;
    std::vector<const KeyWrite*> added;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (!scan.existing[i]) {
            added.push_back(&writes[i]);
        } else if (std::optional<Edit> edit = ValueEdit(*scan.existing[i], writes[i])) {
            edits.push_back(*std::move(edit));
        }
    }
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    // New lines come after the last non-blank line, so after every key line edited.
    if (!added.empty()) edits.push_back(AddedLines(document, scan.insertAt, added));
    if (edits.empty()) return {};
    return Spliced(document, edits);
}

std::string_view SectionText(const Document& document, const Section& section) {
    return std::string_view(document.Bytes()).substr(section.headerBegin, section.bodyEnd - section.headerBegin);
}

Splice PlanSectionRemoval(const Document& document, std::string_view section) {
    Splice splice;
    if (section.empty()) return splice;
    const Section* found = document.FindSection(section);
    if (found == nullptr) return splice;
    // A header starts a line, and so does the next one: what stays before
    // and after the removed lines meets at a line break.
    if (found->headerBegin > 0) splice.pieces.push_back({false, 0, found->headerBegin});
    const size_t size = document.Bytes().size();
    if (found->bodyEnd < size) splice.pieces.push_back({false, found->bodyEnd, size - found->bodyEnd});
    splice.changed = true;
    return splice;
}

std::string Render(const Document& document, const Splice& splice) {
    if (!splice.changed) return document.Bytes();
    std::string out;
    for (const Splice::Piece& piece : splice.pieces)
        out.append((piece.fromText ? std::string_view(splice.text) : std::string_view(document.Bytes())).substr(piece.offset, piece.length));
    return out;
}

} // namespace platform::ini

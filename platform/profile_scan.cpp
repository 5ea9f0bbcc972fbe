#include "platform/profile_scan.h"

#include "platform/ascii.h"
#include "platform/profile_document.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace platform::ini {

TextSource::TextSource(std::string_view text, size_t step) : rest_(text), step_(std::max<size_t>(step, 1)) {}

size_t TextSource::Read(char* buffer, size_t capacity) {
    const size_t count = std::min({capacity, step_, rest_.size()});
    if (count == 0) return 0;
    std::memcpy(buffer, rest_.data(), count);
    rest_.remove_prefix(count);
    return count;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// What the bytes of the current line have shown so far, as offsets.
struct Line {
    enum class Kind : uint8_t { Blank, Comment, Text };

    uint64_t begin = 0;
    Kind kind = Kind::Blank;
    bool useful = true; // no NUL yet: after one, the rest of the line is not looked at
    bool any = false;   // a byte before the line break has come
    // A Text line whose first byte is '[' is a header once a ']' follows it.
    bool bracket = false;
    uint64_t nameBegin = kNone;     // the first non-blank byte after the '['
    uint64_t nameEnd = kNone;       // after the last non-blank byte before the last ']' so far
    uint64_t headerNonBlankEnd = 0; // after the last non-blank byte from the '[' on
    // Every other Text line is a key line.
    uint64_t keyBegin = 0;
    uint64_t keyNonBlankEnd = 0; // after the last non-blank byte before the '='
    bool equals = false;
    uint64_t equalsAt = 0;
    uint64_t valueBegin = kNone; // the first non-blank byte after the '='
    uint64_t valueNonBlankEnd = 0;
    char lastValueByte = 0;
    bool matches = false; // its key is a requested one not found before (known at the '=')

    bool IsHeader() const { return kind == Kind::Text && bracket && nameEnd != kNone; }
};

class Scanner {
public:
    Scanner(ByteSource& source, const ScanRequest& request)
        : source_(source), request_(request), capacity_(std::max<size_t>(request.blockSize, 16)),
          buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {
        size_t longestKey = 0;
        for (std::string_view key : request.keys) longestKey = std::max(longestKey, key.size());
        // Names are kept only as far as they can match: longer ones differ by their length.
        keyText_.resize(longestKey);
        nameText_.resize(request.section.size());
        // A name with a line break or a NUL matches no header, and the quick
        // look at a header's first bytes relies on meeting neither in it.
        quickLook_ = request.section.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
        result_.keys.resize(request.keys.size());
    }

    SectionScan Run() {
        // The first block holds the byte-order mark whole, however the source hands the bytes over.
        while (filled_ < kByteOrderMark.size()) {
            const size_t got = source_.Read(buffer_.get() + filled_, capacity_ - filled_);
            if (got == 0) break;
            filled_ += got;
        }
        if (std::string_view(buffer_.get(), filled_).starts_with(kByteOrderMark)) result_.contentStart = kByteOrderMark.size();
        const auto contentStart = static_cast<size_t>(result_.contentStart);
        if (request_.section.empty()) {
            result_.found = true;
            result_.headerBegin = contentStart;
            StartBody(contentStart, false);
        }
        size_t pos = contentStart;
        while (filled_ > 0) {
            NoteFirstLineBreak();
            while (pos < filled_ && mode_ != Mode::Done) pos = Step(pos);
            if (mode_ == Mode::Tail && lineEndingKnown_) mode_ = Mode::Done;
            if (mode_ == Mode::Done) return std::move(result_);
            EndBlock();
            filled_ = source_.Read(buffer_.get(), capacity_);
            pos = 0;
        }
        EndOfFile();
        return std::move(result_);
    }

private:
    // Seek: looking for the section's header. Candidate: reading a line that
    // may be that header. Body: reading the section's lines. Tail: the
    // section is known, the file's line ending not yet.
    enum class Mode { Seek, Candidate, Body, Tail, Done };

    size_t Step(size_t pos) {
        switch (mode_) {
        case Mode::Seek:
            return Seek(pos);
        case Mode::Candidate:
        case Mode::Body:
            return FollowLine(pos);
        case Mode::Tail:
        case Mode::Done:
            break;
        }
        return filled_;
    }

    // Finds the next '[' that opens a line; answers where to go on.
    size_t Seek(size_t pos) {
        const char* data = buffer_.get();
        const void* hit = std::memchr(data + pos, '[', filled_ - pos);
        if (hit == nullptr) return filled_;
        const auto open = static_cast<size_t>(static_cast<const char*>(hit) - data);
        const size_t low = blockStart_ == 0 ? static_cast<size_t>(result_.contentStart) : 0;
        size_t first = open;
        while (first > low && IsBlank(data[first - 1])) --first;
        bool opensLine = true;
        uint64_t lineBegin = blockStart_ + first;
        if (first > low) {
            opensLine = IsLineBreak(data[first - 1]);
        } else if (blockStart_ > 0) {
            opensLine = blanksSinceLineStart_;
            lineBegin = lineStart_;
        }
        if (!opensLine) return open + 1;
        if (quickLook_) {
            // The name starts at the first non-blank byte after the '[': where
            // it already differs, this header is another section's, and no
            // byte passed can open a line.
            size_t at = open + 1;
            while (at < filled_ && IsBlank(data[at])) ++at;
            for (const char wanted : request_.section) {
                if (at == filled_) break; // the block ends first: read the line whole
                if (LowerAscii(data[at]) != LowerAscii(wanted)) return at;
                ++at;
            }
        }
        StartLine(lineBegin);
        mode_ = Mode::Candidate;
        return open;
    }

    // Feeds the current line's bytes until it ends; answers where to go on.
    size_t FollowLine(size_t pos) {
        const char* data = buffer_.get();
        while (pos < filled_) {
            const char c = data[pos];
            const uint64_t at = blockStart_ + pos;
            if (crPending_) {
                // A CR and an LF right after it are one line break.
                crPending_ = false;
                if (c == '\n') {
                    EndLine(at + 1, true);
                    return pos + 1;
                }
                EndLine(crAt_ + 1, true);
                return pos;
            }
            if (insertByteWanted_) {
                result_.lineFeedAtInsert = c == '\n';
                insertByteWanted_ = false;
            }
            if (c == '\n') {
                EndLine(at + 1, true);
                return pos + 1;
            }
            if (c == '\r') {
                crPending_ = true;
                crAt_ = at;
            } else {
                Take(c, at);
            }
            ++pos;
        }
        return pos;
    }

    void Take(char c, uint64_t at) {
        line_.any = true;
        if (!line_.useful) return;
        if (c == '\0') {
            line_.useful = false;
            return;
        }
        const bool blank = IsBlank(c);
        switch (line_.kind) {
        case Line::Kind::Blank:
            if (blank) return;
            if (c == ';') {
                line_.kind = Line::Kind::Comment;
                return;
            }
            line_.kind = Line::Kind::Text;
            line_.keyBegin = line_.keyNonBlankEnd = at;
            if (c == '[') {
                line_.bracket = true;
                line_.headerNonBlankEnd = at + 1;
            }
            break;
        case Line::Kind::Comment:
            return;
        case Line::Kind::Text:
            if (line_.bracket) TakeHeaderByte(c, at, blank);
            break;
        }
        TakeKeyByte(c, at, blank);
    }

    void TakeHeaderByte(char c, uint64_t at, bool blank) {
        if (line_.nameBegin == kNone) {
            if (blank) return;
            line_.nameBegin = at;
        }
        if (!blank) {
            if (c == ']') line_.nameEnd = line_.headerNonBlankEnd;
            line_.headerNonBlankEnd = at + 1;
        }
        if (const uint64_t index = at - line_.nameBegin; index < nameText_.size()) nameText_[index] = c;
    }

    void TakeKeyByte(char c, uint64_t at, bool blank) {
        if (!line_.equals) {
            if (c == '=') {
                line_.equals = true;
                line_.equalsAt = at;
                line_.matches = mode_ == Mode::Body && Wanted(KeyOfLine());
                return;
            }
            if (!blank) line_.keyNonBlankEnd = at + 1;
            if (const uint64_t index = at - line_.keyBegin; index < keyText_.size()) keyText_[index] = c;
            return;
        }
        if (!blank) {
            if (line_.valueBegin == kNone) line_.valueBegin = at;
            line_.valueNonBlankEnd = at + 1;
            line_.lastValueByte = c;
        }
        if (line_.matches && line_.valueBegin != kNone && valueText_.size() < request_.valueLimit) valueText_ += c;
    }

    // The stripped key of the line; nullopt when it is longer than every requested one.
    std::optional<std::string_view> KeyOfLine() const {
        const uint64_t length = line_.keyNonBlankEnd - line_.keyBegin;
        if (length > keyText_.size()) return std::nullopt;
        return std::string_view(keyText_.data(), static_cast<size_t>(length));
    }

    // True when a requested key of that name is still to be found.
    bool Wanted(std::optional<std::string_view> key) const {
        if (!key) return false;
        for (size_t i = 0; i < request_.keys.size(); ++i)
            if (!result_.keys[i].found && EqualsFolded(*key, request_.keys[i])) return true;
        return false;
    }

    bool NameMatches() const {
        if (line_.nameBegin == kNone || line_.nameEnd <= line_.nameBegin) return request_.section.empty();
        const uint64_t length = line_.nameEnd - line_.nameBegin;
        return length == nameText_.size() && EqualsFolded(nameText_, request_.section);
    }

    void StartLine(uint64_t begin) {
        line_ = Line{};
        line_.begin = begin;
        valueText_.clear();
    }

    void StartBody(uint64_t begin, bool needsBreak) {
        result_.bodyBegin = begin;
        result_.insertAt = begin;
        result_.insertNeedsBreak = needsBreak;
        insertByteWanted_ = true;
        mode_ = Mode::Body;
        StartLine(begin);
    }

    // The line ends; `next` is where the next one begins.
    void EndLine(uint64_t next, bool hadBreak) {
        if (mode_ == Mode::Candidate) {
            if (line_.IsHeader() && NameMatches()) {
                result_.found = true;
                result_.headerBegin = line_.begin;
                StartBody(next, !hadBreak);
            } else {
                mode_ = Mode::Seek;
            }
            return;
        }
        if (line_.IsHeader()) {
            result_.bodyEnd = line_.begin;
            mode_ = lineEndingKnown_ ? Mode::Done : Mode::Tail;
            return;
        }
        if (line_.kind != Line::Kind::Blank) {
            result_.insertAt = next;
            result_.insertNeedsBreak = !hadBreak;
            result_.lineFeedAtInsert = false;
            insertByteWanted_ = true;
        }
        if (line_.kind == Line::Kind::Text) RecordKey();
        StartLine(next);
    }

    void RecordKey() {
        if (!line_.equals) line_.matches = Wanted(KeyOfLine());
        if (!line_.matches) return;
        KeyScan key;
        key.found = true;
        key.hasEquals = line_.equals;
        key.keyEnd = line_.keyNonBlankEnd;
        if (!line_.equals) {
            key.valueBegin = key.valueEnd = key.keyEnd;
        } else if (line_.valueBegin == kNone) {
            key.valueBegin = key.valueEnd = line_.equalsAt + 1;
        } else {
            key.valueBegin = line_.valueBegin;
            key.valueEnd = line_.valueNonBlankEnd;
            key.lastValueByte = line_.lastValueByte;
            // Blanks taken before the value's end was known are not part of it.
            if (valueText_.size() > key.ValueSize()) valueText_.resize(static_cast<size_t>(key.ValueSize()));
            key.value = valueText_;
        }
        const std::string_view name = *KeyOfLine();
        for (size_t i = 0; i < request_.keys.size(); ++i)
            if (!result_.keys[i].found && EqualsFolded(name, request_.keys[i])) result_.keys[i] = key;
    }

    // Where the file's first line break is and what it is.
    void NoteFirstLineBreak() {
        if (lineEndingKnown_) return;
        const char* data = buffer_.get();
        const size_t from = blockStart_ == 0 ? static_cast<size_t>(result_.contentStart) : 0;
        if (from >= filled_) return;
        if (lineEndingCrPending_) {
            SetLineEnding(data[from] == '\n' ? "\r\n" : "\r");
            return;
        }
        const char* p = data + from;
        const size_t length = filled_ - from;
        const void* lf = std::memchr(p, '\n', length);
        const size_t beforeLf = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - p) : length;
        if (const void* found = std::memchr(p, '\r', beforeLf)) {
            const auto cr = static_cast<size_t>(static_cast<const char*>(found) - data);
            if (cr + 1 < filled_) SetLineEnding(data[cr + 1] == '\n' ? "\r\n" : "\r");
            else lineEndingCrPending_ = true;
        } else if (lf != nullptr) {
            SetLineEnding("\n");
        }
    }

    void SetLineEnding(std::string_view ending) {
        result_.lineEnding = ending;
        lineEndingKnown_ = true;
        lineEndingCrPending_ = false;
    }

    // What a '[' at the start of the next block needs to know of this one:
    // whether only blanks stand between the last line start and the block's end.
    void EndBlock() {
        const char* data = buffer_.get();
        const size_t low = blockStart_ == 0 ? static_cast<size_t>(result_.contentStart) : 0;
        size_t first = filled_;
        while (first > low && IsBlank(data[first - 1])) --first;
        if (first > low) {
            blanksSinceLineStart_ = IsLineBreak(data[first - 1]);
            lineStart_ = blockStart_ + first;
        } else if (blockStart_ == 0) {
            blanksSinceLineStart_ = true;
            lineStart_ = result_.contentStart;
        }
        lastByte_ = data[filled_ - 1];
        blockStart_ += filled_;
    }

    void EndOfFile() {
        const uint64_t size = blockStart_;
        result_.reachedEnd = true;
        result_.size = size;
        result_.endNeedsBreak = size > result_.contentStart && !IsLineBreak(lastByte_);
        if (lineEndingCrPending_) SetLineEnding("\r");
        if (mode_ == Mode::Candidate || mode_ == Mode::Body) {
            if (crPending_) EndLine(crAt_ + 1, true);
            else if (line_.any) EndLine(size, false);
        }
        if (mode_ == Mode::Body) result_.bodyEnd = size;
    }

    ByteSource& source_;
    const ScanRequest& request_;
    size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    size_t filled_ = 0;       // bytes in buffer_
    uint64_t blockStart_ = 0; // the file offset of buffer_[0]
    char lastByte_ = 0;       // of the blocks before this one
    Mode mode_ = Mode::Seek;
    bool quickLook_ = true;

    Line line_;
    bool crPending_ = false; // the line ended in a CR: an LF next belongs to its line break
    uint64_t crAt_ = 0;
    std::string keyText_;   // the first bytes of the current line's key
    std::string nameText_;  // the first bytes of the current header's name
    std::string valueText_; // the value of a key line that is wanted
    bool insertByteWanted_ = false; // the byte at result_.insertAt has not come yet

    // At the start of the block: whether only blanks follow the last line start, and where that is.
    bool blanksSinceLineStart_ = true;
    uint64_t lineStart_ = 0;

    bool lineEndingKnown_ = false;
    bool lineEndingCrPending_ = false;

    SectionScan result_;
};

} // namespace

SectionScan ScanSection(ByteSource& source, const ScanRequest& request) { return Scanner(source, request).Run(); }

std::string ReadAnswer(const KeyScan& key, size_t room) {
    const std::string& value = key.value;
    const uint64_t size = key.ValueSize();
    if (size >= 2 && !value.empty() && (value.front() == '"' || value.front() == '\'') && key.lastValueByte == value.front())
        return value.substr(1, static_cast<size_t>(std::min<uint64_t>(room, size - 2)));
    return value.substr(0, static_cast<size_t>(std::min<uint64_t>(room, size)));
}

} // namespace platform::ini

#include "profile/header_lines.h"

#include "platform/ascii.h"
#include "profile/grammar.h"

#include <algorithm>
#include <cstring>

namespace profile {

HeaderLines::HeaderLines(std::string_view bytes, bool fileStart)
    : data_(bytes.data()), filled_(bytes.size()), ended_(true), contentStart_(fileStart ? profile::ContentStart(bytes) : 0) {
    pos_ = static_cast<size_t>(contentStart_);
    lineStart_ = contentStart_;
    NoteFirstLineBreak();
}

HeaderLines::HeaderLines(ByteSource& source, size_t blockSize)
    : source_(&source), owned_(std::make_unique_for_overwrite<char[]>(std::max<size_t>(blockSize, 16))),
      capacity_(std::max<size_t>(blockSize, 16)) {
    data_ = owned_.get();
    // The first block holds the byte-order mark whole, however the source hands the bytes over.
    while (filled_ < Utf8ByteOrderMark.size()) {
        const size_t got = source.Read(owned_.get() + filled_, capacity_ - filled_);
        if (got == 0) break;
        filled_ += got;
    }
    contentStart_ = profile::ContentStart(std::string_view(data_, filled_));
    pos_ = static_cast<size_t>(contentStart_);
    lineStart_ = contentStart_;
    NoteFirstLineBreak();
}

bool HeaderLines::ReadBlock() {
    if (ended_) return false;
    const size_t got = source_->Read(owned_.get(), capacity_);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    blockStart_ += filled_;
    filled_ = got;
    pos_ = 0;
    NoteFirstLineBreak();
    return true;
}

// Where the file's first line break is and what it is, once a block shows it.
void HeaderLines::NoteFirstLineBreak() {
    if (lineEndingKnown_) return;
    const size_t from = blockStart_ == 0 ? static_cast<size_t>(contentStart_) : 0;
    if (from >= filled_) return;
    const auto set = [&](std::string_view ending) {
        lineEnding_ = ending;
        lineEndingKnown_ = true;
        crPending_ = false;
    };
    if (crPending_) return set(data_[from] == '\n' ? "\r\n" : "\r");
    const char* p = data_ + from;
    const size_t length = filled_ - from;
    const void* lf = std::memchr(p, '\n', length);
    const size_t beforeLf = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - p) : length;
    if (const void* found = std::memchr(p, '\r', beforeLf)) {
        const auto cr = static_cast<size_t>(static_cast<const char*>(found) - data_);
        if (cr + 1 < filled_) set(data_[cr + 1] == '\n' ? "\r\n" : "\r");
        else crPending_ = true;
    } else if (lf != nullptr) {
        set("\n");
    }
}

std::string_view HeaderLines::LineEnding() {
    if (lineEndingKnown_) return lineEnding_;
    // Not shown yet: read on (which ends the walk) until it shows, or to the end.
    while (!lineEndingKnown_ && !crPending_ && ReadBlock()) pos_ = filled_;
    if (crPending_ && !ReadBlock()) {
        // A CR at the end of the bytes.
        lineEnding_ = "\r";
        lineEndingKnown_ = true;
        crPending_ = false;
    }
    pos_ = filled_;
    return lineEnding_;
}

std::optional<HeaderLine> HeaderLines::Next() { return NextOpening({}); }

std::optional<HeaderLine> HeaderLines::NextNamed(std::string_view name) {
    // A name holding a line break or a NUL is no header's: its quick look
    // could run on past a line's end.
    const bool quick = name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
    while (std::optional<HeaderLine> header = NextOpening(quick ? name : std::string_view()))
        if (platform::EqualsIgnoringCase(header->name, name)) return header;
    return std::nullopt;
}

// The next header line; with `quickLook`, a line whose name cannot be that
// one is passed over as soon as a byte of it differs.
std::optional<HeaderLine> HeaderLines::NextOpening(std::string_view quickLook) {
    for (;;) {
        if (pos_ >= filled_ && !ReadBlock()) {
            pos_ = filled_;
            return std::nullopt;
        }
        const void* hit = std::memchr(data_ + pos_, '[', filled_ - pos_);
        if (hit == nullptr) {
            // What a '[' at the start of the next block needs to know of this one:
            // whether only blanks stand between the last line start and the block's end.
            size_t first = filled_;
            while (first > pos_ && IsBlank(data_[first - 1])) --first;
            if (first > pos_) {
                blanksSinceLineStart_ = IsLineBreak(data_[first - 1]);
                lineStart_ = blockStart_ + first;
            }
            pos_ = filled_;
            continue;
        }
        const auto open = static_cast<size_t>(static_cast<const char*>(hit) - data_);
        // Does the '[' open a line? Only blanks may stand before it on its line.
        size_t first = open;
        while (first > pos_ && IsBlank(data_[first - 1])) --first;
        bool opensLine = blanksSinceLineStart_;
        uint64_t lineBegin = lineStart_;
        if (first > pos_) {
            opensLine = IsLineBreak(data_[first - 1]);
            lineBegin = blockStart_ + first;
        }
        if (!opensLine) {
            pos_ = open + 1;
            blanksSinceLineStart_ = false;
            continue;
        }
        if (!quickLook.empty()) {
            // The name starts at the first non-blank byte after the '['.
            size_t at = open + 1;
            while (at < filled_ && IsBlank(data_[at])) ++at;
            const size_t seen = std::min(quickLook.size(), filled_ - at);
            size_t same = 0;
            while (same < seen && platform::LowerAscii(data_[at + same]) == platform::LowerAscii(quickLook[same])) ++same;
            if (same < seen) {
                // Another section's header: no byte passed can open a line.
                pos_ = at + same;
                blanksSinceLineStart_ = false;
                continue;
            }
        }
        if (std::optional<HeaderLine> header = LineAt(open, lineBegin)) return header;
    }
}

// Reads the line that the '[' at `open` opens, up to its line break, and
// moves past it; the line when it is a header.
std::optional<HeaderLine> HeaderLines::LineAt(size_t open, uint64_t lineBegin) {
    size_t end = LineEnd(data_, open + 1, filled_);
    std::string_view text(data_ + open, end - open);
    if (end == filled_ && !ended_) {
        // Cut by the block's end: put together from the blocks that follow.
        carried_.assign(text);
        while (end == filled_ && ReadBlock()) {
            end = LineEnd(data_, 0, filled_);
            carried_.append(data_, end);
        }
        text = carried_;
    }
    uint64_t next = 0;
    if (end == filled_) {
        // The last line, without a line break.
        pos_ = end;
        next = blockStart_ + end;
    } else if (data_[end] == '\n' || end + 1 < filled_) {
        pos_ = AfterLineBreak(data_, end, filled_);
        next = blockStart_ + pos_;
    } else {
        // A CR that ends the block: an LF at the start of the next one belongs to
        // it. (In memory there is no next one, and the line stays where it is.)
        if (!ended_ && text.data() != carried_.data()) {
            carried_.assign(text);
            text = carried_;
        }
        next = blockStart_ + end + 1;
        pos_ = filled_;
        if (ReadBlock() && data_[0] == '\n') {
            pos_ = 1;
            ++next;
        }
    }
    blanksSinceLineStart_ = true;
    lineStart_ = next;
    const std::optional<std::string_view> name = HeaderName(text);
    if (!name) return std::nullopt;
    return HeaderLine{lineBegin, next, *name};
}

} // namespace profile

// The header lines of a profile file, in order, found by one pass over its
// bytes that looks only at the '[' bytes that open a line and the lines they
// open (profile/grammar.h says what a header is). The bytes are in memory, or
// come from a source in blocks: then one block is held at a time, and a
// header line that a block's end cuts is put together whole.
#pragma once

#include "profile/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace profile {

struct HeaderLine {
    uint64_t begin = 0; // the line's first byte
    uint64_t next = 0;  // the first byte after its line break (the end of the bytes when it has none)
    std::string_view name; // stripped; valid until the next call of Next
};

// Large enough that reading costs one system call per block, small enough to
// stay in the processor's cache.
inline constexpr size_t kBlockSize = 256 * 1024;

class HeaderLines {
public:
    // Over bytes in memory, which must outlive the walk; `fileStart` when
    // they start at the file's start (where a byte-order mark may stand),
    // else at a line's start.
    explicit HeaderLines(std::string_view bytes, bool fileStart = true);
    // Over the bytes of `source`, read in blocks of `blockSize`.
    HeaderLines(ByteSource& source, size_t blockSize = kBlockSize);
    HeaderLines(const HeaderLines&) = delete;
    HeaderLines& operator=(const HeaderLines&) = delete;

    // The next header line; nullopt at the end of the bytes.
    std::optional<HeaderLine> Next();
    // The next header line of the section `name` (stripped; compared without
    // regard to the case of A-Z), every other one passed over; nullopt at the
    // end of the bytes. A header whose first bytes already differ from the
    // name is left at once, without reading on to its end.
    std::optional<HeaderLine> NextNamed(std::string_view name);

    // Where the first line starts (after a UTF-8 byte-order mark).
    uint64_t ContentStart() const { return contentStart_; }
    // The line break the file uses first ("\r\n", "\n" or "\r"); CR LF when
    // it has none. When the bytes passed do not show it yet, it reads on to
    // where they do, and the walk ends: ask once the headers wanted are had.
    std::string_view LineEnding();
    // The bytes looked at so far (all of them once Next answered nullopt).
    uint64_t Passed() const { return blockStart_ + pos_; }

private:
    bool ReadBlock();
    void NoteFirstLineBreak();
    std::optional<HeaderLine> NextOpening(std::string_view quickLook);
    std::optional<HeaderLine> LineAt(size_t open, uint64_t lineBegin);

    ByteSource* source_ = nullptr;
    std::unique_ptr<char[]> owned_;
    size_t capacity_ = 0;
    const char* data_ = nullptr;
    size_t filled_ = 0;
    size_t pos_ = 0;
    uint64_t blockStart_ = 0; // the offset of data_[0]
    bool ended_ = false;
    uint64_t contentStart_ = 0;

    // Whether only blanks stand between the last line start before pos_ and
    // pos_, and where that line starts.
    bool blanksSinceLineStart_ = true;
    uint64_t lineStart_ = 0;
    std::string carried_; // a line cut by the end of a block

    std::string_view lineEnding_ = "\r\n";
    bool lineEndingKnown_ = false;
    bool crPending_ = false; // the first line break seen is a CR at the end of a block
};

} // namespace profile

// One pass over the bytes of an INI profile file that finds one section and
// the first line of each of some keys in it, with the offsets a write needs.
//
// The bytes come from a source in blocks, and the scan holds one block at a
// time, never the file: lines are followed as offsets, whatever their length
// and wherever a block ends, and nothing is allocated per line. Until the
// section is found, only the '[' bytes are looked at (memchr), and a header
// whose first bytes already differ from the name sought is left at once.
// The scan stops where the answer is known: at the end of the first section
// of the name (or at the end of the file when there is none).
//
// What a line means is what platform/profile_document.h makes of it: the two
// are held to agree by one table of cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

// Where a scan's bytes come from, in order.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `buffer` with 1 to `capacity` bytes (capacity > 0), or answers 0
    // at the end. Raises a Failure when the bytes cannot be had.
    virtual size_t Read(char* buffer, size_t capacity) = 0;
};

// Bytes in memory, handed over at most `step` at a time.
class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string_view text, size_t step = std::numeric_limits<size_t>::max());
    size_t Read(char* buffer, size_t capacity) override;

private:
    std::string_view rest_;
    size_t step_;
};

// Large enough that reading costs one system call per block, small enough to
// stay in the processor's cache.
inline constexpr size_t kScanBlockSize = 256 * 1024;

struct ScanRequest {
    std::string_view section;              // stripped; "" is the part above the first header
    std::span<const std::string_view> keys; // stripped
    // How many bytes of each found value to keep: a read that answers N
    // characters needs N + 1 (an opening quote may go first).
    size_t valueLimit = std::numeric_limits<size_t>::max();
    size_t blockSize = kScanBlockSize;
};

// The first key line of one requested name in the section. Offsets are from
// the start of the file.
struct KeyScan {
    bool found = false;
    bool hasEquals = false;
    uint64_t keyEnd = 0;     // just after the stripped key
    uint64_t valueBegin = 0; // where the stripped value starts (or would start)
    uint64_t valueEnd = 0;   // just after the stripped value
    std::string value;       // the stripped value, at most valueLimit bytes of it
    char lastValueByte = 0;  // the stripped value's last byte (when it has one)

    uint64_t ValueSize() const { return valueEnd - valueBegin; }
};

struct SectionScan {
    uint64_t contentStart = 0;            // 3 after a UTF-8 byte-order mark, else 0
    std::string_view lineEnding = "\r\n"; // the first line break of the file; CR LF when it has none
    bool found = false;                   // the nameless section is always found
    uint64_t headerBegin = 0;             // the header line's first byte (contentStart for the nameless section)
    uint64_t bodyBegin = 0;               // just after the header line and its line break
    uint64_t bodyEnd = 0;                 // the first byte of the next header line, or the end of the file
    // Where a key new to the section goes: after its last non-blank line
    // (comments count), or at the start of the body when it has none.
    uint64_t insertAt = 0;
    bool insertNeedsBreak = false; // the line before insertAt has no line break (it ends the file)
    bool lineFeedAtInsert = false; // the byte at insertAt is LF
    std::vector<KeyScan> keys;     // one for each requested key, in order
    // Set when the scan read the whole file (always when the section is missing).
    bool reachedEnd = false;
    uint64_t size = 0;           // the file's size, when reachedEnd
    bool endNeedsBreak = false;  // the file's last line has no line break, when reachedEnd
};

SectionScan ScanSection(ByteSource& source, const ScanRequest& request);

// What a profile read answers for a found key with '=': the value without an
// outer pair of the same quote, cut to `room` bytes. The scan must have kept
// at least room + 1 bytes of the value.
std::string ReadAnswer(const KeyScan& key, size_t room);

} // namespace platform::ini

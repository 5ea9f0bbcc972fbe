#include "accounts/account_file.h"

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file_slots.h"
#include "profile/encoding.h"
#include "profile/profile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace accounts {
namespace {

// Values are read whole: a value cut here would be cut in the file by the
// next save of an unchanged form.
constexpr int32_t ProfileBufferSize = std::numeric_limits<int32_t>::max();
constexpr std::string_view SectionPrefix = "USER=";
constexpr std::string_view HeaderStart = "[USER=";
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Calls `read(slot)` with the account file open in the next free slot; the
// slot is closed again however the reading ends.
template <class Read>
void WithAccountFile(Read&& read) {
    const int16_t slot = platform::FreeFile();
    platform::OpenForInput(slot, AccountFile());
    struct Closer {
        int16_t slot;
        ~Closer() {
            try {
                platform::CloseSlot(slot);
            } catch (const platform::Failure&) {
                // Closing a file that was only read loses nothing.
            }
        }
    } closer{slot};
    read(slot);
}

// A buffer left uninitialised, so that reading a small file touches only the
// pages it fills.
class ReadBuffer {
public:
    explicit ReadBuffer(size_t size) : bytes_(std::make_unique_for_overwrite<char[]>(size)), size_(size) {}
    char* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    // Grows to `size` bytes, the first `keep` of them kept.
    void Grow(size_t size, size_t keep) {
        std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(size);
        std::memcpy(grown.get(), bytes_.get(), keep);
        bytes_ = std::move(grown);
        size_ = size;
    }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
};

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// `text` without the spaces at its ends, as the pages trim a name.
std::string_view TrimSpaces(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Whether a line starts at `at` of `text`, whose first byte is the file's
// first when `fileStart`: after a line break, at the file's start, or right
// after a UTF-8 byte-order mark there, as the profile functions read it.
bool StartsLine(std::string_view text, size_t at, bool fileStart) {
    if (at == 0) return fileStart;
    if (fileStart && at == Utf8ByteOrderMark.size() && text.starts_with(Utf8ByteOrderMark)) return true;
    return IsLineBreak(text[at - 1]);
}

// How much of the file in `slot` one read asks for: blocks of 256 KiB, or the
// whole of a smaller file and a byte to meet its end, so that reading a small
// file takes no more memory than it holds.
size_t BlockSizeFor(int16_t slot) {
    constexpr size_t kBlock = 256 * 1024;
    constexpr size_t kLeast = 4096;
    const int64_t size = platform::InputSize(slot);
    if (size < 0 || static_cast<uint64_t>(size) >= kBlock) return kBlock;
    return std::max(static_cast<size_t>(size) + 1, kLeast);
}

// Whether the first bytes of the account file show it saved as UTF-16LE: its
// lines are then those of its text converted, which only the profile layer's
// reading gives.
bool StartsAsUtf16(std::string_view firstBytes) {
    return profile::IsUtf16Le(firstBytes.substr(0, 2));
}

// Whether a line of the file in `slot` is exactly `line` (which holds no line
// break): lines end at CR, LF or CR LF, as LineInput reads them. The file is
// read in large blocks and only the places where `line` occurs are looked
// at; stops at the first match. nullopt, having looked at nothing, for a
// file saved as UTF-16LE.
std::optional<bool> HasLine(int16_t slot, std::string_view line) {
    const size_t block = BlockSizeFor(slot);
    const size_t length = line.size();
    // The bytes kept from the previous block: the last length + 1, enough for
    // a match the block's end cut off and the byte before it.
    ReadBuffer buffer(length + 1 + block);
    size_t kept = 0;
    bool fileStart = true; // buffer[0] is the file's first byte
    for (;;) {
        const size_t got = platform::ReadBytes(slot, buffer.data() + kept, block);
        const size_t size = kept + got;
        const bool atEnd = got == 0;
        const char* const data = buffer.data();
        if (fileStart && kept == 0 && StartsAsUtf16(std::string_view(data, size))) return std::nullopt;
        // A match at 0 of kept bytes was judged with the block before.
        size_t from = fileStart ? 0 : 1;
        const std::string_view text(data, size);
        while (from + length <= size) {
            const size_t at = text.find(line, from);
            if (at == std::string_view::npos) break;
            const bool starts = StartsLine(text, at, fileStart);
            if (starts) {
                if (at + length < size ? IsLineBreak(data[at + length]) : atEnd) return true;
                if (at + length == size) break; // the next block tells
            }
            from = at + 1;
        }
        if (atEnd) return false;
        if (size > length + 1) {
            std::memmove(buffer.data(), data + size - (length + 1), length + 1);
            kept = length + 1;
            fileStart = false;
        } else {
            kept = size;
        }
    }
}

// Calls `visit` with every line of the file in `slot` that starts with
// `prefix`, in file order, without its line end (lines end at CR, LF or CR LF,
// as LineInput reads them). The file is read in large blocks and only the
// places where `prefix` occurs are looked at. Answers false, having visited
// nothing, for a file saved as UTF-16LE.
template <class Visit>
bool ForEachLineStartingWith(int16_t slot, std::string_view prefix, Visit&& visit) {
    const size_t block = BlockSizeFor(slot);
    ReadBuffer buffer(prefix.size() + 1 + block);
    size_t kept = 0;
    bool fileStart = true; // buffer[0] is the file's first byte
    for (;;) {
        if (buffer.size() - kept < block) buffer.Grow(kept + block, kept);
        const size_t got = platform::ReadBytes(slot, buffer.data() + kept, block);
        const size_t size = kept + got;
        const bool atEnd = got == 0;
        const std::string_view text(buffer.data(), size);
        if (fileStart && kept == 0 && StartsAsUtf16(text)) return false;
        // What to keep for the next block: the last prefix.size() + 1 bytes
        // (a prefix the block's end cut off, and the byte before it), or from
        // the byte before a line whose end has not come yet.
        size_t keepFrom = size > prefix.size() + 1 ? size - prefix.size() - 1 : 0;
        // A match at 0 of kept bytes was judged with the block before.
        size_t from = fileStart ? 0 : 1;
        while (from + prefix.size() <= size) {
            const size_t at = text.find(prefix, from);
            if (at == std::string_view::npos) break;
            from = at + 1;
            if (!StartsLine(text, at, fileStart)) continue;
            const size_t end = text.find_first_of("\r\n", at + prefix.size());
            if (end == std::string_view::npos && !atEnd) {
                keepFrom = at == 0 ? 0 : at - 1;
                break;
            }
            if (!visit(text.substr(at, (end == std::string_view::npos ? size : end) - at))) return true;
            from = end == std::string_view::npos ? size : end;
        }
        if (atEnd) return true;
        if (keepFrom > 0) {
            std::memmove(buffer.data(), buffer.data() + keepFrom, size - keepFrom);
            fileStart = false;
        }
        kept = size - keepFrom;
    }
}

// Calls `visit` with the name in an account header line: trimmed, "[USER="
// dropped, then the last character, whatever it is.
void VisitHeaderLine(std::string_view line, const std::function<void(std::string_view)>& visit) {
    std::string_view name = TrimSpaces(line);
    name.remove_prefix(HeaderStart.size());
    if (name.empty()) platform::Raise(platform::ERR_INVALID_ARGUMENT);
    name.remove_suffix(1);
    visit(name);
}

} // namespace

std::string AccountSection(std::string_view name) { return std::string(SectionPrefix) + std::string(name); }

bool IsAccountSection(std::string_view sectionName) {
    return sectionName.size() >= SectionPrefix.size() &&
           platform::EqualsIgnoringCase(sectionName.substr(0, SectionPrefix.size()), SectionPrefix);
}

std::string_view AccountNameOf(std::string_view sectionName) {
    return sectionName.substr(std::min(sectionName.size(), SectionPrefix.size()));
}

std::string ReadProfileValue(std::string_view section, std::string_view key, std::string_view file) {
    return profile::GetPrivateProfileStringA(section, key, "", ProfileBufferSize, file);
}

void ListAccounts(const std::function<void(std::string_view)>& visit) {
    bool utf16 = false;
    WithAccountFile([&](int16_t slot) {
        utf16 = !ForEachLineStartingWith(slot, HeaderStart, [&](std::string_view line) {
            VisitHeaderLine(line, visit);
            return true;
        });
    });
    if (utf16)
        for (const std::string& line : profile::Utf16FileLines(AccountFile()))
            if (line.starts_with(HeaderStart)) VisitHeaderLine(line, visit);
}

bool AccountExists(std::string_view name) {
    const std::string wanted = std::string(HeaderStart) + std::string(TrimSpaces(name)) + "]";
    // No line holds a line break.
    if (wanted.find_first_of("\r\n") != std::string::npos) return false;
    std::optional<bool> found;
    WithAccountFile([&](int16_t slot) { found = HasLine(slot, wanted); });
    if (found) return *found;
    const std::vector<std::string> lines = profile::Utf16FileLines(AccountFile());
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

} // namespace accounts

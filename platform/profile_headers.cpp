#include "platform/profile_headers.h"

#include "platform/profile_document.h"

#include <bit>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace platform::ini {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

class HeaderScanner {
public:
    explicit HeaderScanner(SectionNames& names) : names_(names) {}

    // Takes the next block; `first` for the file's first one.
    void Feed(const char* data, size_t size, bool first) {
        size_t pos = first && std::string_view(data, size).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
        while (pos < size) pos = collecting_ ? Collect(data, pos, size) : Seek(data, pos, size);
    }

    void Finish() {
        if (collecting_) EndHeaderLine();
    }

private:
    // Finds the next '[' that opens a line; answers where to go on.
    size_t Seek(const char* data, size_t pos, size_t size) {
        const void* hit = std::memchr(data + pos, '[', size - pos);
        const size_t open = hit == nullptr ? size : static_cast<size_t>(static_cast<const char*>(hit) - data);
        // Whether only blanks stand between the last line break and `open`.
        size_t first = open;
        while (first > pos && IsBlank(data[first - 1])) --first;
        const bool blanksBefore = first > pos ? IsLineBreak(data[first - 1]) : lineBlankSoFar_;
        if (hit == nullptr) {
            lineBlankSoFar_ = blanksBefore;
            return size;
        }
        if (blanksBefore) {
            collecting_ = true;
            useful_ = true;
            line_.clear();
        } else {
            lineBlankSoFar_ = false;
        }
        return open + 1;
    }

    // Takes the bytes of a line that a '[' opens, up to its end; answers where to go on.
    size_t Collect(const char* data, size_t pos, size_t size) {
        size_t end = pos;
        while (end < size && !IsLineBreak(data[end])) ++end;
        if (useful_) {
            // A NUL ends the useful part of the line.
            const void* nul = std::memchr(data + pos, '\0', end - pos);
            const size_t stop = nul == nullptr ? end : static_cast<size_t>(static_cast<const char*>(nul) - data);
            line_.append(data + pos, stop - pos);
            useful_ = nul == nullptr;
        }
        if (end == size) return size; // the line goes on in the next block
        EndHeaderLine();
        return end + 1; // an LF right after a CR only ends an empty line
    }

    void EndHeaderLine() {
        collecting_ = false;
        lineBlankSoFar_ = true;
        const size_t close = line_.rfind(']');
        if (close == std::string::npos) return; // no ']': an ordinary line
        const std::string_view name = StripBlanks(std::string_view(line_).substr(0, close));
        // "[]" names the part above the first header, which comes first and is not listed.
        if (!name.empty()) names_.Add(name);
    }

    SectionNames& names_;
    bool lineBlankSoFar_ = true; // nothing but blanks since the last line break (or the start)
    bool collecting_ = false;
    bool useful_ = true;
    std::string line_; // after the '['
};

} // namespace

size_t SectionNames::Home(uint64_t hash) const {
    // The high bits of the product, which every byte of the name reaches.
    return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift_);
}

bool SectionNames::Add(std::string_view name) {
    if ((spans_.size() + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t slot = Home(FoldedHash(name));; slot = (slot + 1) & mask) {
        if (slots_[slot] == 0) {
            if (text_.size() + name.size() > UINT32_MAX) throw std::bad_alloc();
            spans_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(name.size())});
            text_.append(name);
            slots_[slot] = static_cast<uint32_t>(spans_.size());
            return true;
        }
        if (EqualsFolded((*this)[slots_[slot] - 1], name)) return false;
    }
}

void SectionNames::Reserve(size_t names, size_t bytes) {
    text_.reserve(bytes);
    spans_.reserve(names);
    if (names * 2 > slots_.size()) {
        // Rebuilt once at the size the names will need.
        slots_.resize(std::bit_ceil(names * 2) / 2);
        Grow();
    }
}

void SectionNames::Grow() {
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
    const size_t mask = slots_.size() - 1;
    for (size_t number = 0; number < spans_.size(); ++number) {
        size_t slot = Home(FoldedHash((*this)[number]));
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<uint32_t>(number + 1);
    }
}

SectionNames ScanSectionNames(ByteSource& source, uint64_t sizeHint, size_t blockSize) {
    SectionNames names;
    // Room for the byte-order mark in the first block.
    const size_t capacity = std::max<size_t>(blockSize, kByteOrderMark.size());
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(capacity);
    HeaderScanner scanner(names);
    size_t filled = 0;
    bool first = true;
    for (;;) {
        // The first block is filled to the mark's length at least, so that a mark split by the source is seen.
        const size_t got = source.Read(buffer.get() + filled, capacity - filled);
        filled += got;
        if (got != 0 && first && filled < kByteOrderMark.size()) continue;
        if (filled == 0) break;
        scanner.Feed(buffer.get(), filled, first);
        if (first && sizeHint > filled) {
            // As many names, and as many bytes of them, as the first block promises, and a tenth more;
            // never more than the file could hold ("[x]" and a line break each).
            const auto promised = [&](size_t seen, uint64_t most) {
                const long double estimate = static_cast<long double>(seen) * static_cast<long double>(sizeHint) /
                                             static_cast<long double>(filled) * 1.1L;
                return static_cast<size_t>(std::min<long double>(estimate, static_cast<long double>(most)));
            };
            names.Reserve(promised(names.Size(), sizeHint / 4), promised(names.Bytes(), sizeHint));
        }
        first = false;
        filled = 0;
        if (got == 0) break;
    }
    scanner.Finish();
    return names;
}

} // namespace platform::ini

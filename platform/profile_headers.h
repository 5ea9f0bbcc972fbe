// The names of a profile file's sections, read in blocks: one pass that holds
// one block at a time, never the file, and looks only at the '[' bytes and
// the lines they open. What a header is, and which of two sections of one
// name counts, is what platform/profile_document.h says; the two are held to
// agree by the table of profile cases.
#pragma once

#include "platform/profile_scan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

// Section names, each once: a name equal to one in already (the case of A-Z
// ignored, as Document::FindSection compares names) is not added again. The
// names are kept one after the other in one string, a few words each.
class SectionNames {
public:
    // Adds `name` unless it is in already; true when it was added.
    bool Add(std::string_view name);

    // Makes room for `names` names of `bytes` bytes in all, so that a scan
    // of a large file does not move what it holds again and again.
    void Reserve(size_t names, size_t bytes);

    size_t Size() const { return spans_.size(); }
    size_t Bytes() const { return text_.size(); }
    std::string_view operator[](size_t n) const {
        return std::string_view(text_).substr(spans_[n].offset, spans_[n].length);
    }

private:
    struct Span {
        uint32_t offset;
        uint32_t length;
    };
    size_t Home(uint64_t hash) const;
    void Grow();

    std::string text_;
    std::vector<Span> spans_;
    std::vector<uint32_t> slots_; // a name's number + 1, 0 when free
    unsigned shift_ = 64;
};

// The names of the sections of the bytes of `source`, in their order, each
// at its first section, the part above the first header left out. With the
// source's size (`sizeHint`, 0 when unknown), room for as many names as the
// first block promises is made at once.
SectionNames ScanSectionNames(ByteSource& source, uint64_t sizeHint = 0, size_t blockSize = kScanBlockSize);

} // namespace platform::ini

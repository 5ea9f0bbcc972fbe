// The names of a profile file's sections, listed in one pass over its bytes
// in blocks (profile/header_lines.h): the file is never held.
#pragma once

#include "profile/bytes.h"
#include "profile/name_index.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

// Section names, each once: a name equal to one in already (the case of A-Z
// ignored, as sections are told apart) is not added again. The names are
// kept one after the other in one string, a few words each.
class SectionNames {
public:
    // Adds `name` unless it is in already; true when it was added.
    bool Add(std::string_view name);

    // Makes room for `names` names of `bytes` bytes in all.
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
    std::string text_;
    std::vector<Span> spans_;
    NameIndex index_;
};

// The names of the sections of the bytes of `source`, in their order, each
// at its first section, the part above the first header left out. With the
// source's size (`sizeHint`, 0 when unknown), room for as many names as the
// first block promises is made at once.
SectionNames ScanSectionNames(ByteSource& source, uint64_t sizeHint = 0);

} // namespace profile

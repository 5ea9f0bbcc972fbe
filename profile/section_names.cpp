#include "profile/section_names.h"

#include "profile/grammar.h"
#include "profile/header_lines.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace profile {

bool SectionNames::Add(std::string_view name) {
    const uint64_t hash = FoldedHash(name);
    const auto nameOf = [this](uint32_t n) { return (*this)[n]; };
    const auto hashOf = [this](uint32_t n) { return FoldedHash((*this)[n]); };
    if (text_.size() + name.size() > UINT32_MAX || spans_.size() >= UINT32_MAX) throw std::bad_alloc();
    if (!index_.Add(name, hash, static_cast<uint32_t>(spans_.size()), nameOf, hashOf)) return false;
    spans_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(name.size())});
    text_.append(name);
    return true;
}

void SectionNames::Reserve(size_t names, size_t bytes) {
    text_.reserve(bytes);
    spans_.reserve(names);
    index_.Reserve(names, [this](uint32_t n) { return (*this)[n]; }, [this](uint32_t n) { return FoldedHash((*this)[n]); });
}

SectionNames ScanSectionNames(ByteSource& source, uint64_t sizeHint) {
    SectionNames names;
    HeaderLines headers(source);
    bool reserved = sizeHint == 0;
    while (const std::optional<HeaderLine> header = headers.Next()) {
        // "[]" names the part above the first header, which comes first and is not listed.
        if (!header->name.empty()) names.Add(header->name);
        if (!reserved && headers.Passed() >= kBlockSize && sizeHint > headers.Passed()) {
            // As many names, and as many bytes of them, as the first block
            // promises, and a tenth more; never more than the file could hold
            // ("[x]" and a line break each).
            reserved = true;
            const long double scale = static_cast<long double>(sizeHint) / static_cast<long double>(headers.Passed()) * 1.1L;
            const auto promised = [&](size_t seen, uint64_t most) {
                return static_cast<size_t>(std::min<long double>(static_cast<long double>(seen) * scale, static_cast<long double>(most)));
            };
            names.Reserve(promised(names.Size(), sizeHint / 4), promised(names.Bytes(), sizeHint));
        }
    }
    return names;
}

} // namespace profile

#include "profile/section_read.h"

#include "platform/errors.h"
#include "profile/header_lines.h"

#include <algorithm>
#include <string>

namespace profile {
namespace {

// Where the first section named `section` lies in the file.
struct SectionSpan {
    bool found = false;
    uint64_t headerBegin = 0; // its header line's first byte (the content's start for the nameless part)
    uint64_t bodyEnd = 0;     // the next header line's first byte, or the end of the file
    std::string_view lineEnding; // the file's first line break (CR LF when it has none)
};

// One pass up to the end of the section (to the end of the file when it has none).
SectionSpan FindSectionSpan(RandomAccessBytes& file, uint64_t size, std::string_view section) {
    SequentialBytes source(file);
    // A small file is read in one block of its own size (and a byte to meet its end).
    HeaderLines headers(source, static_cast<size_t>(std::min<uint64_t>(size + 1, kBlockSize)));
    SectionSpan span;
    if (section.empty()) {
        span.found = true;
        span.headerBegin = headers.ContentStart();
    } else if (const std::optional<HeaderLine> header = headers.NextNamed(section)) {
        span.found = true;
        span.headerBegin = header->begin;
    }
    if (span.found) {
        const std::optional<HeaderLine> next = headers.Next();
        span.bodyEnd = next ? next->begin : headers.Passed();
    }
    span.lineEnding = headers.LineEnding();
    return span;
}

} // namespace

std::unique_ptr<Document> ReadSectionAlone(RandomAccessBytes& file, uint64_t size, std::string_view section) {
    const SectionSpan span = FindSectionSpan(file, size, section);
    if (!span.found) return std::make_unique<Document>(std::string());
    // The leading line break keeps what starts the section's first line (a
    // byte-order mark's bytes, say) from being taken for the start of a file.
    const auto length = static_cast<size_t>(span.bodyEnd - span.headerBegin);
    std::string bytes(length + 1, '\n');
    bytes.resize(1 + file.ReadAt(span.headerBegin, bytes.data() + 1, length));
    return std::make_unique<Document>(std::move(bytes));
}

SectionPart ReadSectionPart(RandomAccessBytes& file, uint64_t size, std::string_view section) {
    const SectionSpan span = FindSectionSpan(file, size, section);
    SectionPart part;
    part.size = size;
    part.end = size;
    if (span.found) {
        part.begin = section.empty() ? 0 : span.headerBegin;
        part.end = span.bodyEnd;
    } else if (size > 3) {
        part.begin = size - 1;
    }
    std::string bytes(static_cast<size_t>(part.end - part.begin), '\0');
    if (file.ReadAt(part.begin, bytes.data(), bytes.size()) != bytes.size())
        platform::Raise(platform::ERR_DEVICE_IO); // the file shrank
    part.document = std::make_unique<Document>(std::move(bytes), span.lineEnding);
    return part;
}

Splice PlaceInFile(const SectionPart& part, Splice planned) {
    if (!planned.changed) return planned;
    Splice splice;
    splice.text = std::move(planned.text);
    splice.changed = true;
    splice.pieces.reserve(planned.pieces.size() + 2);
    if (part.begin > 0) splice.pieces.push_back({false, 0, static_cast<size_t>(part.begin)});
    for (Splice::Piece piece : planned.pieces) {
        if (!piece.fromText) piece.offset += static_cast<size_t>(part.begin);
        splice.pieces.push_back(piece);
    }
    if (part.end < part.size) splice.pieces.push_back({false, static_cast<size_t>(part.end), static_cast<size_t>(part.size - part.end)});
    return splice;
}

} // namespace profile

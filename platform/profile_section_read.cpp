#include "platform/profile_section_read.h"

#include "platform/profile_scan.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform::ini {
namespace {

// The file from its start, in the blocks the scan asks for.
class SequentialBytes final : public ByteSource {
public:
    explicit SequentialBytes(RandomAccessBytes& file) : file_(file) {}
    size_t Read(char* buffer, size_t capacity) override {
        const size_t got = file_.ReadAt(offset_, buffer, capacity);
        offset_ += got;
        return got;
    }

private:
    RandomAccessBytes& file_;
    uint64_t offset_ = 0;
};

} // namespace

size_t MemoryBytes::ReadAt(uint64_t offset, char* buffer, size_t count) {
    if (offset >= bytes_.size()) return 0;
    const size_t got = std::min(count, bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, got);
    return got;
}

std::unique_ptr<Document> ReadSectionAlone(RandomAccessBytes& file, uint64_t size, std::string_view section) {
    SequentialBytes source(file);
    ScanRequest request{section, {}};
    // A small file is read in one block of its own size (and a byte to meet its end).
    request.blockSize = static_cast<size_t>(std::min<uint64_t>(size + 1, kScanBlockSize));
    const SectionScan scan = ScanSection(source, request);
    if (!scan.found) return std::make_unique<Document>(std::string());
    // The leading line break keeps what starts the section's first line (a
    // byte-order mark's bytes, say) from being taken for the start of a file.
    const uint64_t begin = scan.headerBegin;
    const auto length = static_cast<size_t>(scan.bodyEnd - begin);
    std::string bytes(length + 1, '\n');
    bytes.resize(1 + file.ReadAt(begin, bytes.data() + 1, length));
    return std::make_unique<Document>(std::move(bytes));
}

SectionPart ReadSectionPart(RandomAccessBytes& file, uint64_t size, std::string_view section) {
    SequentialBytes source(file);
    ScanRequest request{section, {}};
    request.blockSize = static_cast<size_t>(std::min<uint64_t>(size + 1, kScanBlockSize));
    const SectionScan scan = ScanSection(source, request);
    SectionPart part;
    part.size = size;
    part.end = size;
    if (scan.found) {
        part.begin = section.empty() ? 0 : scan.headerBegin;
        part.end = scan.bodyEnd;
    } else if (size > 3) {
        part.begin = size - 1;
    }
    std::string bytes(static_cast<size_t>(part.end - part.begin), '\0');
    if (file.ReadAt(part.begin, bytes.data(), bytes.size()) != bytes.size()) Raise(ERR_DEVICE_IO); // the file shrank
    part.document = std::make_unique<Document>(std::move(bytes), scan.lineEnding);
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

Splice PlanWriteByScan(RandomAccessBytes& file, uint64_t size, std::string_view section, std::span<const KeyWrite> keys) {
    const SectionPart part = ReadSectionPart(file, size, section);
    return PlaceInFile(part, PlanWrite(*part.document, section, keys));
}

Splice PlanWriteByScan(std::string_view bytes, std::string_view section, std::span<const KeyWrite> keys) {
    MemoryBytes file(bytes);
    return PlanWriteByScan(file, bytes.size(), section, keys);
}

} // namespace platform::ini

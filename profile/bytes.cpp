#include "profile/bytes.h"

#include "profile/encoding.h"

#include <algorithm>
#include <cstring>

namespace profile {

TextSource::TextSource(std::string_view text, size_t step) : rest_(text), step_(std::max<size_t>(step, 1)) {}

size_t TextSource::Read(char* buffer, size_t capacity) {
    const size_t count = std::min({capacity, step_, rest_.size()});
    if (count == 0) return 0;
    std::memcpy(buffer, rest_.data(), count);
    rest_.remove_prefix(count);
    return count;
}

size_t MemoryBytes::ReadAt(uint64_t offset, char* buffer, size_t count) {
    if (offset >= bytes_.size()) return 0;
    const size_t got = std::min(count, bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, got);
    return got;
}

size_t SequentialBytes::Read(char* buffer, size_t capacity) {
    const size_t got = bytes_.ReadAt(offset_, buffer, capacity);
    offset_ += got;
    return got;
}

std::optional<FileVersion> FileVersion::Open(const std::string& name) {
    std::optional<platform::file_versions::OpenedVersion> opened = platform::file_versions::Open(name);
    if (!opened) return std::nullopt;
    return FileVersion(std::move(opened->version), opened->size);
}

size_t FileVersion::ReadAt(uint64_t offset, char* buffer, size_t count) {
    return platform::file_versions::ReadAt(version_, offset, buffer, count);
}

std::string FileVersion::ReadWhole() {
    // A byte more than measured, to meet the end; more as long as it grew.
    std::string bytes(static_cast<size_t>(size_) + 1, '\0');
    size_t done = 0;
    for (;;) {
        done += ReadAt(done, bytes.data() + done, bytes.size() - done);
        if (done < bytes.size()) break;
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(done);
    return bytes;
}

bool FileVersion::IsUtf16Le() {
    char start[2];
    const size_t got = ReadAt(0, start, sizeof start);
    return profile::IsUtf16Le(std::string_view(start, got));
}

} // namespace profile

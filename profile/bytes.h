// Where the engine's bytes come from: in order, in blocks (ByteSource), or
// at any offset (RandomAccessBytes); from memory, or from one version of a
// file (platform/file_versions.h).
#pragma once

#include "platform/file_versions.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace profile {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `buffer` with 1 to `capacity` bytes (capacity > 0), or answers 0
    // at the end. Raises a Failure when the bytes cannot be had.
    virtual size_t Read(char* buffer, size_t capacity) = 0;
};

class RandomAccessBytes {
public:
    virtual ~RandomAccessBytes() = default;
    // Up to `count` bytes from `offset` into `buffer`; fewer only at the end.
    virtual size_t ReadAt(uint64_t offset, char* buffer, size_t count) = 0;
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

// Bytes in memory, read at an offset.
class MemoryBytes final : public RandomAccessBytes {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    size_t ReadAt(uint64_t offset, char* buffer, size_t count) override;

private:
    std::string_view bytes_;
};

// Random-access bytes from their start, in the blocks asked for.
class SequentialBytes final : public ByteSource {
public:
    explicit SequentialBytes(RandomAccessBytes& bytes) : bytes_(bytes) {}
    size_t Read(char* buffer, size_t capacity) override;

private:
    RandomAccessBytes& bytes_;
    uint64_t offset_ = 0;
};

// One version of a file, held open: its bytes at any offset, as long as it lives.
class FileVersion final : public RandomAccessBytes {
public:
    // The version of the file the store names `name` now; nullopt when there
    // is none. Fails as platform::file_versions::Open does.
    static std::optional<FileVersion> Open(const std::string& name);

    size_t ReadAt(uint64_t offset, char* buffer, size_t count) override;
    // Its length when it was opened.
    uint64_t Size() const { return size_; }
    // The whole of it, on to its end (it may have grown since it was measured).
    std::string ReadWhole();
    // Whether it starts with the UTF-16LE byte-order mark.
    bool IsUtf16Le();
    const platform::file_versions::Version& Version() const { return version_; }

private:
    FileVersion(platform::file_versions::Version version, uint64_t size) : version_(std::move(version)), size_(size) {}

    platform::file_versions::Version version_;
    uint64_t size_;
};

} // namespace profile

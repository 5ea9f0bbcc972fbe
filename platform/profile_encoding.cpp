/*
 * Turns profile files that begin with the UTF-16LE byte-order mark into ANSI text before any line
 * reader sees them, and leaves every other file's bytes as they are. Callers holding a whole file
 * use the string Readable. Block readers use the BlockReader overload, which peeks the first two
 * bytes. It then either replays those bytes ahead of the untouched source, or drains the file,
 * converts it and hands over an OwnedText. RefuseWrite and Utf16FileLines reuse the same peek and
 * conversion.
 */
#include "platform/profile_encoding.h"

#include "platform/errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace platform::profile_encoding {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

// Up to `wanted` bytes from the start of a source, fewer only at its end.
std::string Peek(ini::ByteSource& source, size_t wanted) {
    std::string bytes(wanted, '\0');
    size_t filled = 0;
    // A source may return fewer bytes than asked, so reads repeat until `wanted` are filled; a
    // zero read means the end. For example, a mark delivered as 1 byte then 1 byte is still seen
    // whole.
    while (filled < wanted) {
        const size_t got = source.Read(bytes.data() + filled, wanted - filled);
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

// Everything a source has left, after `start`.
std::string Drain(ini::ByteSource& source, std::string start) {
    std::array<char, 64 * 1024> block{};
    for (;;) {
        const size_t got = source.Read(block.data(), block.size());
        if (got == 0) return start;
        start.append(block.data(), got);
    }
}

// Converted text, held by the source that hands it over.
class OwnedText final : public ini::ByteSource {
public:
    // text_ is declared before source_, so it is built first and source_ reads from the moved-in
    // string, not from the argument.
    explicit OwnedText(std::string text) : text_(std::move(text)), source_(text_) {}
    size_t Read(char* buffer, size_t capacity) override { return source_.Read(buffer, capacity); }

private:
    std::string text_;
    ini::TextSource source_;
};

// The bytes looked at to tell the encoding, then the rest of the file as it comes.
class Replay final : public ini::ByteSource {
public:
    Replay(std::string head, std::unique_ptr<ini::ByteSource> rest) : head_(std::move(head)), rest_(std::move(rest)) {}
    size_t Read(char* buffer, size_t capacity) override {
        // Once the head is handed out, reads pass straight to the rest, so the peeked bytes come
        // back once, in order.
        if (used_ == head_.size()) return rest_->Read(buffer, capacity);
        const size_t count = std::min(capacity, head_.size() - used_);
        std::memcpy(buffer, head_.data() + used_, count);
        used_ += count;
        return count;
    }

private:
    std::string head_;
    size_t used_ = 0;
    std::unique_ptr<ini::ByteSource> rest_;
};

} // namespace

bool IsUtf16Le(std::string_view bytes) { return bytes.starts_with(kUtf16LeMark); }

std::string Readable(std::string bytes) {
    if (!IsUtf16Le(bytes)) return bytes;
    return AnsiFromUtf16Le(std::string_view(bytes).substr(kUtf16LeMark.size()));
}

profile_store::BlockReader Readable(profile_store::BlockReader reader) {
    // Peeking consumes bytes from the source, which is why the non-UTF-16 branch must put them
    // back through Replay.
    std::string head = Peek(*reader.source, kUtf16LeMark.size());
    if (!IsUtf16Le(head)) {
        reader.source = std::make_unique<Replay>(std::move(head), std::move(reader.source));
        return reader;
    }
    // Drain starts from `head`, so the mark stays in front and the string Readable strips it; the
    // size reported is the converted length, not the file's.
    std::string text = Readable(Drain(*reader.source, std::move(head)));
    const uint64_t size = text.size();
    return {std::make_unique<OwnedText>(std::move(text)), size};
}

void RefuseWrite(const std::string& name) {
    std::optional<profile_store::BlockReader> reader = profile_store::ReadInBlocks(name);
    // A missing file gives nullopt and raises nothing; the peeked bytes are dropped along with the
    // reader.
    if (reader && IsUtf16Le(Peek(*reader->source, kUtf16LeMark.size()))) Raise(ERR_PATH_FILE_ACCESS);
}

std::vector<std::string> Utf16FileLines(std::string_view file) {
    std::optional<profile_store::Snapshot> snapshot = profile_store::Read(profile_store::Locate(file));
    std::vector<std::string> lines;
    if (!snapshot) return lines;
    const std::string text = Readable(std::move(snapshot->bytes));
    size_t pos = 0;
    while (pos < text.size()) {
        // The last line without a break makes find_first_of return npos, which min clamps to
        // text.size().
        const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        lines.emplace_back(text, pos, end - pos);
        if (end == text.size()) break;
        pos = end + 1;
        // For "a\r\nb": end=1 gives "a", pos becomes 2, the LF there moves pos to 3, and the next
        // pass gives "b"; text ending in a break adds no empty line.
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

} // namespace platform::profile_encoding

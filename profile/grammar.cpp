#include "profile/grammar.h"

#include "platform/ascii.h"

#include <cstring>

namespace profile {

std::string_view StripLeadingBlanks(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    return text.substr(begin);
}

std::string_view StripBlanks(std::string_view text) {
    text = StripLeadingBlanks(text);
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

size_t ContentStart(std::string_view bytes) { return bytes.starts_with(Utf8ByteOrderMark) ? Utf8ByteOrderMark.size() : 0; }

size_t LineEnd(const char* data, size_t pos, size_t limit) {
    // Two library scans (a few bytes a step) instead of a test of every byte:
    // a line is read by every listing, export and search of the whole file.
    if (pos >= limit) return pos;
    const void* lf = std::memchr(data + pos, '\n', limit - pos);
    const size_t lineFeed = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : limit;
    const void* cr = std::memchr(data + pos, '\r', lineFeed - pos);
    return cr ? static_cast<size_t>(static_cast<const char*>(cr) - data) : lineFeed;
}

size_t AfterLineBreak(const char* data, size_t end, size_t limit) {
    if (end >= limit) return end;
    if (data[end] == '\r' && end + 1 < limit && data[end + 1] == '\n') return end + 2;
    return end + 1;
}

namespace {

// The useful part of a line: up to its first NUL.
std::string_view Useful(std::string_view line) {
    if (const void* nul = std::memchr(line.data(), '\0', line.size()))
        line = line.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - line.data()));
    return line;
}

} // namespace

std::optional<std::string_view> HeaderName(std::string_view line) {
    line = StripLeadingBlanks(Useful(line));
    if (!line.starts_with('[')) return std::nullopt;
    const size_t close = line.rfind(']');
    if (close == 0 || close == std::string_view::npos) return std::nullopt;
    return StripBlanks(line.substr(1, close - 1));
}

BodyLine ReadBodyLine(std::string_view line, size_t base) {
    BodyLine read;
    const std::string_view useful = Useful(line);
    const std::string_view text = StripBlanks(useful);
    if (text.empty()) return read;
    read.blank = false;
    if (text.front() == ';') return read;
    // Offsets into the line, then from `base`.
    const auto at = [&](std::string_view part) { return base + static_cast<size_t>(part.data() - line.data()); };
    KeyLine key;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        key.key = text;
        key.keyEnd = key.valueBegin = key.valueEnd = at(text) + text.size();
    } else {
        key.key = StripBlanks(text.substr(0, equals));
        key.hasEquals = true;
        key.keyEnd = at(key.key) + key.key.size();
        key.value = StripLeadingBlanks(text.substr(equals + 1));
        key.valueBegin = at(key.value);
        key.valueEnd = key.valueBegin + key.value.size();
    }
    read.key = key;
    return read;
}

uint64_t FoldedHash(std::string_view name) {
    uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (char c : name) {
        hash ^= static_cast<unsigned char>(platform::LowerAscii(c));
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
    constexpr std::string_view lineSplitters{"\r\n\0", 3};
    for (std::string_view text : {section, key, value})
        if (text.find_first_of(lineSplitters) != std::string_view::npos) return false;
    if (StripBlanks(section).find(']') != std::string_view::npos) return false;
    const std::string_view name = StripBlanks(key);
    if (name.find('=') != std::string_view::npos) return false;
    if (!name.empty() && (name.front() == '[' || name.front() == ';')) return false;
    return true;
}

} // namespace profile

#include "cgi/multipart_window.h"

#include "cgi/text.h"
#include "platform/errors.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cgi {
namespace {

constexpr size_t kCapacity = 2 * static_cast<size_t>(kWindowSize);

std::unique_ptr<char[]> buffer;
size_t windowBegin = 0; // offset of the window's first character in buffer
size_t windowEnd = 0;   // offset just past its last character
int64_t streamStart = 0; // how many characters have been dropped in all

// The needle WindowFindDelimiter searched last, and the stream offset before
// which no occurrence of it can start (everything before has been examined).
std::string delimiter;
int64_t delimiterCleanBefore = 0;
// A Boyer-Moore searcher for `delimiter`, made when first needed.
std::optional<std::boyer_moore_searcher<std::string::const_iterator>> delimiterSearcher;

void SetDelimiter(std::string_view needle) {
    delimiterSearcher.reset(); // it refers to the old text
    delimiter.assign(needle);
    delimiterCleanBefore = 0;
}

size_t SearchFrom(std::string_view text, size_t from) {
    if (!delimiterSearcher) delimiterSearcher.emplace(delimiter.cbegin(), delimiter.cend());
    const auto found = (*delimiterSearcher)(text.begin() + static_cast<std::ptrdiff_t>(from), text.end()).first;
    return found == text.end() ? std::string_view::npos : static_cast<size_t>(found - text.begin());
}

// The offset of the first occurrence of `delimiter` (two characters or more)
// in `text`. Positions whose first and last characters both match the
// delimiter's are picked out 32 at a time and only they are compared whole:
// data of any kind, random or made of CR LF pairs and near-delimiters, goes
// by at memory speed. Should the candidates ever cost more comparing than
// twice the text passed (data built against a boundary that repeats its own
// characters), the rest is left to Boyer-Moore, whose time stays linear.
size_t SearchDelimiter(std::string_view text) {
    const size_t m = delimiter.size();
    if (text.size() < m) return std::string_view::npos;
    const char* t = text.data();
    const char* needle = delimiter.data();
    const size_t lastStart = text.size() - m;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    size_t work = 0;
    for (; i + 32 <= lastStart + 1; i += 32) {
        const auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
        const auto match = [&](size_t at) {
            const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(load(t + at), first), _mm_cmpeq_epi8(load(t + at + m - 1), last));
            return static_cast<uint32_t>(_mm_movemask_epi8(both));
        };
        uint32_t candidates = match(i) | (match(i + 16) << 16);
        if (candidates == 0) continue;
        do {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(candidates));
            if (std::memcmp(t + at + 1, needle + 1, m - 2) == 0) return at;
            work += m;
            candidates &= candidates - 1;
        } while (candidates != 0);
        if (work > 2 * i + 65536) return SearchFrom(text, i + 32);
    }
#endif
    for (; i <= lastStart; ++i) {
        if (t[i] == needle[0] && t[i + m - 1] == needle[m - 1] && std::memcmp(t + i + 1, needle + 1, m - 2) == 0)
            return i;
    }
    return std::string_view::npos;
}

int32_t PositionOf(size_t offset) { return static_cast<int32_t>(offset) + 1; }

// Makes room for `count` more characters behind the window.
void MakeRoom(size_t count) {
    if (kCapacity - windowEnd >= count) return;
    const size_t length = windowEnd - windowBegin;
    std::memmove(buffer.get(), buffer.get() + windowBegin, length);
    windowBegin = 0;
    windowEnd = length;
}

} // namespace

void WindowReset() {
    if (!buffer) buffer = std::make_unique<char[]>(kCapacity);
    windowBegin = windowEnd = 0;
    streamStart = 0;
    SetDelimiter({});
}

std::string_view WindowText() {
    if (!buffer) return {};
    return {buffer.get() + windowBegin, windowEnd - windowBegin};
}

int32_t WindowLength() { return static_cast<int32_t>(windowEnd - windowBegin); }

void WindowDrop(int64_t count) {
    if (count < 0 || count > WindowLength()) platform::Raise(platform::ERR_INVALID_ARGUMENT);
    windowBegin += static_cast<size_t>(count);
    streamStart += count;
    if (windowBegin == windowEnd) windowBegin = windowEnd = 0; // nothing to move: start afresh
}

int32_t WindowReadOnce(platform::Handle handle, int32_t count) {
    if (count <= 0 || count > kWindowSize - WindowLength()) platform::Raise(platform::ERR_INVALID_ARGUMENT);
    if (!buffer) WindowReset();
    MakeRoom(static_cast<size_t>(count));
    const int32_t got = platform::ReadFile(handle, buffer.get() + windowEnd, count);
    windowEnd += static_cast<size_t>(got);
    return got;
}

int32_t WindowFind(std::string_view needle) {
    const std::string_view text = WindowText();
    if (text.empty()) return 0;
    if (needle.empty()) return 1;
    const size_t found = text.find(needle);
    return found == std::string_view::npos ? 0 : PositionOf(found);
}

int32_t WindowFindDelimiter(std::string_view needle) {
    if (needle != delimiter) SetDelimiter(needle);
    const std::string_view text = WindowText();
    if (text.empty()) return 0;
    if (needle.empty()) return 1;
    const size_t from = static_cast<size_t>(std::max(delimiterCleanBefore, streamStart) - streamStart);
    if (from < text.size()) {
        const std::string_view rest = text.substr(from);
        const size_t hit = needle.size() == 1 ? rest.find(needle[0]) : SearchDelimiter(rest);
        if (hit != std::string_view::npos) {
            const size_t offset = from + hit;
            delimiterCleanBefore = streamStart + static_cast<int64_t>(offset);
            return PositionOf(offset);
        }
    }
    // No occurrence starts at any position where the whole needle fits.
    if (text.size() >= needle.size()) {
        const int64_t clean = streamStart + static_cast<int64_t>(text.size() - needle.size() + 1);
        delimiterCleanBefore = std::max(delimiterCleanBefore, clean);
    }
    return 0;
}

int32_t WindowFindFolded(std::string_view lowerNeedle) {
    const std::string_view text = WindowText();
    if (text.empty()) return 0;
    if (lowerNeedle.empty()) return 1;
    if (text.size() < lowerNeedle.size()) return 0;
    const size_t last = text.size() - lowerNeedle.size();
    for (size_t i = 0; i <= last; ++i) {
        size_t k = 0;
        while (k < lowerNeedle.size() && LowerAscii(text[i + k]) == lowerNeedle[k]) ++k;
        if (k == lowerNeedle.size()) return PositionOf(i);
    }
    return 0;
}

bool WindowStartsWith(std::string_view prefix, bool folded) {
    const std::string_view text = WindowText();
    if (text.size() < prefix.size()) return false;
    const std::string_view start = text.substr(0, prefix.size());
    return folded ? EqualsIgnoringCase(start, prefix) : start == prefix;
}

} // namespace cgi

#include "cgi/multipart_window.h"

#include "platform/errors.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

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

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
    delimiter.clear();
    delimiterCleanBefore = 0;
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
    if (needle != delimiter) {
        delimiter.assign(needle);
        delimiterCleanBefore = 0;
    }
    const std::string_view text = WindowText();
    if (text.empty()) return 0;
    if (needle.empty()) return 1;
    const size_t from = static_cast<size_t>(std::max(delimiterCleanBefore, streamStart) - streamStart);
    if (from < text.size()) {
        const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
        if (hit != nullptr) {
            const auto offset = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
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
        while (k < lowerNeedle.size() && FoldAscii(text[i + k]) == lowerNeedle[k]) ++k;
        if (k == lowerNeedle.size()) return PositionOf(i);
    }
    return 0;
}

bool WindowStartsWith(std::string_view prefix, bool folded) {
    const std::string_view text = WindowText();
    if (text.size() < prefix.size()) return false;
    if (!folded) return text.substr(0, prefix.size()) == prefix;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
    return true;
}

} // namespace cgi

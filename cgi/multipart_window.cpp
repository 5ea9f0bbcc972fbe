#include "cgi/multipart_window.h"

#include "cgi/delimiter_search.h"
#include "cgi/text.h"
#include "platform/errors.h"

#include <algorithm>
#include <cstring>

namespace cgi {
namespace {

size_t Capacity() {
    return static_cast<size_t>(kWindowSize) + static_cast<size_t>(kReadAheadSize) + static_cast<size_t>(kKeptRoom);
}

int32_t PositionOf(size_t offset) { return static_cast<int32_t>(offset) + 1; }

} // namespace

MultipartWindow::MultipartWindow() = default;
MultipartWindow::MultipartWindow(MultipartWindow&&) noexcept = default;
MultipartWindow& MultipartWindow::operator=(MultipartWindow&&) noexcept = default;
MultipartWindow::~MultipartWindow() = default;

// Moves what is kept and the window to the start of the buffer; nothing may be read ahead.
void MultipartWindow::MoveToStart() {
    const size_t kept = begin_ - keptBegin_;
    const size_t length = end_ - keptBegin_;
    std::memmove(buffer_.get(), buffer_.get() + keptBegin_, length);
    keptBegin_ = 0;
    begin_ = kept;
    end_ = aheadEnd_ = length;
}

// With nothing kept, nothing in the window and nothing read ahead, there is
// nothing to move: the next input goes to the start of the buffer.
void MultipartWindow::StartAfreshWhenEmpty() {
    if (keptBegin_ == begin_ && begin_ == aheadEnd_) keptBegin_ = begin_ = end_ = aheadEnd_ = 0;
}

// Makes room for `count` more characters behind the window; nothing may be read ahead.
void MultipartWindow::MakeRoom(size_t count) {
    if (Capacity() - end_ < count) MoveToStart();
}

void MultipartWindow::Reset() {
    // Left uninitialised: a small body touches only the pages it fills.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(Capacity());
    keptBegin_ = begin_ = end_ = aheadEnd_ = 0;
    streamStart_ = 0;
    delimiter_.reset();
    delimiterCleanBefore_ = 0;
}

std::string_view MultipartWindow::Text() const {
    if (!buffer_) return {};
    return {buffer_.get() + begin_, end_ - begin_};
}

int32_t MultipartWindow::Length() const { return static_cast<int32_t>(end_ - begin_); }

void MultipartWindow::Drop(int64_t count) {
    // Dropped characters would come between the kept ones and the window.
    if (keptBegin_ != begin_) platform::Raise(platform::ERR_INVALID_ARGUMENT);
    Keep(count);
    keptBegin_ = begin_;
    StartAfreshWhenEmpty();
}

void MultipartWindow::Keep(int64_t count) {
    if (count < 0 || count > Length()) platform::Raise(platform::ERR_INVALID_ARGUMENT);
    begin_ += static_cast<size_t>(count);
    streamStart_ += count;
}

std::string_view MultipartWindow::Kept() const {
    if (!buffer_) return {};
    return {buffer_.get() + keptBegin_, begin_ - keptBegin_};
}

void MultipartWindow::ForgetKept(size_t count) {
    if (count > begin_ - keptBegin_) platform::Raise(platform::ERR_INVALID_ARGUMENT);
    keptBegin_ += count;
    StartAfreshWhenEmpty();
}

int64_t MultipartWindow::ReadAhead() const { return static_cast<int64_t>(aheadEnd_ - end_); }

int32_t MultipartWindow::ReadOnce(platform::Handle handle, int32_t count, int64_t readAhead) {
    if (count <= 0 || count > kWindowSize - Length()) platform::Raise(platform::ERR_INVALID_ARGUMENT);
    if (!buffer_) Reset();
    if (aheadEnd_ == end_) {
        // The buffer's room for kept characters is no more than this.
        if (begin_ - keptBegin_ > static_cast<size_t>(kKeptRoom)) platform::Raise(platform::ERR_INVALID_ARGUMENT);
        if (readAhead > count) {
            // At least half a block behind the window, or move it back first.
            if (Capacity() - end_ < static_cast<size_t>(kReadAheadSize) / 2) MoveToStart();
            const int64_t block = std::min<int64_t>({readAhead, kReadAheadSize, static_cast<int64_t>(Capacity() - end_)});
            aheadEnd_ = end_ + static_cast<size_t>(platform::ReadFile(handle, buffer_.get() + end_, static_cast<int32_t>(block)));
        } else {
            MakeRoom(static_cast<size_t>(count));
            const int32_t got = platform::ReadFile(handle, buffer_.get() + end_, count);
            end_ = aheadEnd_ = end_ + static_cast<size_t>(got);
            return got;
        }
    }
    const size_t got = std::min(aheadEnd_ - end_, static_cast<size_t>(count));
    end_ += got;
    return static_cast<int32_t>(got);
}

int32_t MultipartWindow::Find(std::string_view needle) const {
    const std::string_view text = Text();
    if (text.empty()) return 0;
    if (needle.empty()) return 1;
    const size_t found = text.find(needle);
    return found == std::string_view::npos ? 0 : PositionOf(found);
}

int32_t MultipartWindow::FindDelimiter(std::string_view needle) {
    if (!delimiter_ || needle != delimiter_->Needle()) {
        delimiter_ = std::make_unique<DelimiterSearch>(needle);
        delimiterCleanBefore_ = 0;
    }
    const std::string_view text = Text();
    if (text.empty()) return 0;
    if (needle.empty()) return 1;
    const size_t from = static_cast<size_t>(std::max(delimiterCleanBefore_, streamStart_) - streamStart_);
    if (from < text.size()) {
        const std::string_view rest = text.substr(from);
        const size_t hit = needle.size() == 1 ? rest.find(needle[0]) : delimiter_->Find(rest);
        if (hit != std::string_view::npos) {
            const size_t offset = from + hit;
            delimiterCleanBefore_ = streamStart_ + static_cast<int64_t>(offset);
            return PositionOf(offset);
        }
    }
    // No occurrence starts at any position where the whole needle fits.
    if (text.size() >= needle.size()) {
        const int64_t clean = streamStart_ + static_cast<int64_t>(text.size() - needle.size() + 1);
        delimiterCleanBefore_ = std::max(delimiterCleanBefore_, clean);
    }
    return 0;
}

int32_t MultipartWindow::FindFolded(std::string_view lowerNeedle) const {
    const std::string_view text = Text();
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

bool MultipartWindow::StartsWith(std::string_view prefix, bool folded) const {
    const std::string_view text = Text();
    if (text.size() < prefix.size()) return false;
    const std::string_view start = text.substr(0, prefix.size());
    return folded ? EqualsIgnoringCase(start, prefix) : start == prefix;
}

} // namespace cgi

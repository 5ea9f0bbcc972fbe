// The window through which the multipart decoder reads a request body.
//
// The window holds at most kWindowSize characters of input not yet consumed.
// It is kept as a stretch of a fixed buffer of kWindowSize + kReadAheadSize +
// kKeptRoom characters, followed there by the input read ahead of it and
// preceded by the characters kept (Keep) since they left it: dropping from the
// front only moves an offset, a top-up from the read-ahead only moves the
// window's end, and the window (with what is kept) is moved back to the start
// of the buffer only when the read-ahead is used up and too little room is left
// behind it for the next block, so a byte is moved at most once for each half
// block read.
//
// Positions are 1-based, 0 meaning not found, as the decoder counts them.
#pragma once

#include "platform/std_io.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace cgi {

class DelimiterSearch;

// 30000 characters; a build for fuzzing links a smaller size of its own
// (cgi/multipart_window_size.cpp), so that small inputs reach every edge of the window.
extern const int32_t kWindowSize;

// The most input read ahead of the window at once.
inline constexpr int32_t kReadAheadSize = 256 * 1024;

// The most characters that may stay kept (MultipartWindow::Keep) while the
// window reads input: the buffer sets this much room aside for them.
inline constexpr int32_t kKeptRoom = 64 * 1024;

class MultipartWindow {
public:
    MultipartWindow();
    MultipartWindow(MultipartWindow&&) noexcept;
    MultipartWindow& operator=(MultipartWindow&&) noexcept;
    ~MultipartWindow();

    // Empties the window and forgets every search hint; allocates the buffer on first use.
    void Reset();

    std::string_view Text() const;
    int32_t Length() const;

    // Removes the first `count` characters; ERR_INVALID_ARGUMENT when `count` is
    // negative or more than the window holds, or when characters are kept.
    void Drop(int64_t count);

    // Removes the first `count` characters as Drop does, but keeps them in the
    // buffer after those kept before, until ForgetKept: their consumer (an
    // upload's file) takes them in pieces larger than the window.
    void Keep(int64_t count);

    // The characters kept and not yet forgotten, oldest first.
    std::string_view Kept() const;

    // Forgets the first `count` kept characters; ERR_INVALID_ARGUMENT when fewer are kept.
    void ForgetKept(size_t count);

    // How many characters have been read ahead of the window: a top-up that
    // wants more reads input, and may move the buffer.
    int64_t ReadAhead() const;

    // One read of at most `count` bytes (1 to kWindowSize - Length()) from
    // `handle`, appended to the window. Answers how many arrived (0 at end of
    // input). ERR_INVALID_ARGUMENT when it has to read input while more than
    // kKeptRoom characters are kept.
    // With `readAhead` above `count`, the bytes come from input read ahead of
    // the window, in blocks of up to kReadAheadSize bytes and never more than
    // `readAhead` bytes past those the window has taken: a call answers what
    // was read ahead (at most `count`), or, when nothing is, what one read of
    // the next block brought (at most `count`).
    int32_t ReadOnce(platform::Handle handle, int32_t count, int64_t readAhead = 0);

    // The position of the first occurrence of `needle`: 0 in an empty window, 1
    // for an empty needle, as the run time's text search answers.
    int32_t Find(std::string_view needle) const;

    // As Find, for the one needle searched again and again (the boundary
    // delimiter): the window positions a failed or successful search has shown
    // not to start the needle are not examined again while the needle stays the
    // same, so repeated searches over a window that is topped up cost in total
    // no more than one pass over the input.
    int32_t FindDelimiter(std::string_view needle);

    // The position of the first occurrence of `needle` (lower-case ASCII) when
    // the window is read with ASCII letters lowercased; 0 when there is none.
    int32_t FindFolded(std::string_view lowerNeedle) const;

    // Whether the window starts with `prefix`, comparing ASCII letters without regard to case when `folded`.
    bool StartsWith(std::string_view prefix, bool folded = false) const;

private:
    void MakeRoom(size_t count);
    void MoveToStart();
    void StartAfreshWhenEmpty();

    std::unique_ptr<char[]> buffer_;
    size_t keptBegin_ = 0;    // offset of the first kept character (begin_ when none is)
    size_t begin_ = 0;        // offset of the window's first character in buffer_
    size_t end_ = 0;          // offset just past its last character
    size_t aheadEnd_ = 0;     // offset just past the input read ahead of the window (end_ when none is)
    int64_t streamStart_ = 0; // how many characters have been dropped in all

    // The needle FindDelimiter searched last, and the stream offset before
    // which no occurrence of it can start (everything before has been examined).
    std::unique_ptr<DelimiterSearch> delimiter_;
    int64_t delimiterCleanBefore_ = 0;
};

} // namespace cgi

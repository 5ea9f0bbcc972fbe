// The window through which the multipart decoder reads a request body.
//
// The window holds at most kWindowSize characters of input not yet consumed.
// It is kept as a stretch of a fixed buffer twice that size: dropping from
// the front only moves an offset, and the stretch is moved back to the start
// of the buffer only when a top-up would not fit behind it, so every byte is
// moved at most once however the input is consumed.
//
// Positions are 1-based, 0 meaning not found, as the decoder counts them.
#pragma once

#include "platform/std_io.h"

#include <cstdint>
#include <string_view>

namespace cgi {

// A build for fuzzing may shrink it, so that small inputs reach every edge of the window.
#ifndef MORVANE_MULTIPART_WINDOW
#define MORVANE_MULTIPART_WINDOW 30000
#endif
constexpr int32_t kWindowSize = MORVANE_MULTIPART_WINDOW;

// Empties the window and forgets every search hint; allocates the buffer on first use.
void WindowReset();

std::string_view WindowText();
int32_t WindowLength();

// Removes the first `count` characters; ERR_INVALID_ARGUMENT when `count` is
// negative or more than the window holds.
void WindowDrop(int64_t count);

// One read of at most `count` bytes (1 to kWindowSize - WindowLength()) from
// `handle`, appended to the window. Answers how many arrived (0 at end of input).
int32_t WindowReadOnce(platform::Handle handle, int32_t count);

// The position of the first occurrence of `needle`: 0 in an empty window, 1
// for an empty needle, as the run time's text search answers.
int32_t WindowFind(std::string_view needle);

// As WindowFind, for the one needle searched again and again (the boundary
// delimiter): the window positions a failed or successful search has shown
// not to start the needle are not examined again while the needle stays the
// same, so repeated searches over a window that is topped up cost in total
// no more than one pass over the input.
int32_t WindowFindDelimiter(std::string_view needle);

// The position of the first occurrence of `needle` (lower-case ASCII) when
// the window is read with ASCII letters lowercased; 0 when there is none.
int32_t WindowFindFolded(std::string_view lowerNeedle);

// Whether the window starts with `prefix`, comparing ASCII letters without regard to case when `folded`.
bool WindowStartsWith(std::string_view prefix, bool folded = false);

} // namespace cgi

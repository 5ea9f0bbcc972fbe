// The process's standard handles and raw reads and writes on them.
//
// A Handle names an open file, pipe or device the way the system does; code
// outside the platform layer only passes it on, compares it, or takes the
// standard ones from GetStdHandle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class Handle : intptr_t {};

// No handle at all: reads from it deliver nothing, writes to it are lost.
inline constexpr Handle NoHandle{-1};

// The standard streams, numbered as the system's own call numbers them.
enum class StdStream : int32_t { Input = -10, Output = -11, Error = -12 };

// The handle of a standard stream; NoHandle for a number that names none.
Handle GetStdHandle(StdStream which);

// Makes GetStdHandle(which) answer `handle` from now on.
void SetStdHandle(StdStream which, Handle handle);

// Reads at most `count` bytes; answers how many arrived, 0 at end of input or on a failure.
int32_t ReadFile(Handle handle, char* buffer, int32_t count);

// Caps what one ReadFile delivers (0: no cap), as a pipe that hands over a
// body in small pieces would. Tests and fuzzers use it to drive readers
// through every way input can arrive.
void SetReadSizeCap(int32_t cap);

// Writes all `count` bytes unless the handle fails; failures are not reported.
void WriteFile(Handle handle, const char* data, size_t count);

} // namespace platform

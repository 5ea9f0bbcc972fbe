// The process's standard handles and raw reads and writes on them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using Handle = int;

constexpr int32_t STD_INPUT_HANDLE = -10;
constexpr int32_t STD_OUTPUT_HANDLE = -11;
constexpr int32_t STD_ERROR_HANDLE = -12;

Handle GetStdHandle(int32_t which);

// Makes GetStdHandle(which) answer `handle` from now on.
void SetStdHandle(int32_t which, Handle handle);

// Reads at most `count` bytes; answers how many arrived, 0 at end of input or on a failure.
int32_t ReadFile(Handle handle, char* buffer, int32_t count);

// Caps what one ReadFile delivers (0: no cap), as a pipe that hands over a
// body in small pieces would. Tests and fuzzers use it to drive readers
// through every way input can arrive.
void SetReadSizeCap(int32_t cap);

// Makes a write to a pipe whose reader has gone away (the client, or the
// server giving up on it) fail like any other write instead of ending the
// process, so that a run still closes its files and deletes its uploads.
void KeepRunningWhenReaderLeaves();

// Writes all `count` bytes unless the handle fails; failures are not reported.
void WriteFile(Handle handle, const char* data, size_t count);

// Writes all `count` bytes, going on after short and interrupted writes; false,
// with errno telling why, when the handle fails. What the file layers build on.
bool WriteFully(Handle handle, const char* data, size_t count);

} // namespace platform

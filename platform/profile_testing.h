// Test hooks of the profile functions: failures that the machine would not
// produce on demand (a full disk, a read-only file system, a failing sync),
// and a view of the parse cache.
#pragma once

#include <cstdint>

namespace platform::profile_testing {

enum class WriteStep { CreateTemporary, Write, Sync, Rename };

// The next write fails at `step` as if the system call had set `errnoValue`.
void FailNextWriteAt(WriteStep step, int errnoValue);

// How many times a profile file has been parsed in this process.
uint64_t ParseCount();

// Forgets every cached file.
void ForgetCache();

} // namespace platform::profile_testing

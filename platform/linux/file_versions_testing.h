// Test hook of the Linux file versions (platform/file_versions.h): failures that the machine would not
// produce on demand (a full disk, a read-only file system, a failing sync).
#pragma once

namespace platform::file_versions_testing {

enum class WriteStep { CreateTemporary, Write, Sync, Rename };

// The next write fails at `step` as if the system call had set `errnoValue`.
void FailNextWriteAt(WriteStep step, int errnoValue);

} // namespace platform::file_versions_testing

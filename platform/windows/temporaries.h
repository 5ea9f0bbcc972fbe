// The run's temporary files on Windows (platform/temporary_files.h). Each is
// created with delete-on-close and shared for delete, and that first handle
// stays open in a table until KillTemporary: whatever way the process ends
// (TerminateProcess included, which no handler survives), the system closes
// the handle and removes the file. The slot writing the file gets a duplicate
// of the handle, so that closing the slot leaves the file in place.
#pragma once

#include "platform/windows/win32.h"

#include <string>

namespace platform::win32 {

// Takes over `keeper`, the delete-on-close handle of the file just created
// at `nativePath`, and answers a duplicate of it for the caller to use and close.
HANDLE KeepTemporary(const std::wstring& nativePath, UniqueHandle keeper);

} // namespace platform::win32

// Exclusive locks between processes on Windows: LockFileEx on a lock file,
// released by the system when its handle is closed or its holder dies.
#pragma once

#include "platform/windows/win32.h"

namespace platform::win32 {

// Blocks until this process holds the exclusive lock of the lock file at
// `nativePath` (made, open to its owner only, when missing, and left in
// place); the lock lasts while the handle answered stays open. Raises a
// Failure from the catalogue when the file cannot be opened or locked.
UniqueHandle LockExclusively(const std::wstring& nativePath);

} // namespace platform::win32

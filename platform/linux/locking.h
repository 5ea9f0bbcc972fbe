// Exclusive locks between processes on Linux: flock on a lock file, released
// by the system when its descriptor is closed or its holder dies.
#pragma once

#include "platform/linux/descriptors.h"

#include <string>

namespace platform::linux_io {

// Blocks until this process holds the exclusive lock of the lock file at
// `linuxPath` (made, owner only, when missing, and left in place); the lock
// lasts while the descriptor answered stays open. Raises a Failure from the
// catalogue when the file cannot be opened or locked.
UniqueDescriptor LockExclusively(const std::string& linuxPath);

} // namespace platform::linux_io

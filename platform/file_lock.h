// An exclusive lock between processes, held on a lock file for as long as the
// object lives, and released by the system should its holder die. The lock
// file is created when missing and left in place: removing it would let two
// processes lock two different files.
#pragma once

#include "platform/std_io.h"

#include <string_view>

namespace platform {

class ExclusiveLock {
public:
    // Blocks until the lock on the lock file at the Windows path `lockFile` is
    // held; raises a Failure from the catalogue when the file cannot be opened
    // (ERR_PATH_NOT_FOUND for a missing folder).
    explicit ExclusiveLock(std::string_view lockFile);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    Handle lockFile_;
};

} // namespace platform

// An exclusive lock between processes, held on a lock file for as long as the
// object lives. The lock file is created when missing and left in place:
// removing it would let two processes lock two different files.
#pragma once

#include <string>

namespace platform {

class ExclusiveLock {
public:
    // Blocks until the lock on the Linux path `lockFile` is held; raises a Failure when the file cannot be opened.
    explicit ExclusiveLock(const std::string& lockFile);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    int fd_;
};

} // namespace platform

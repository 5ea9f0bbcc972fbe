#include "platform/file_lock.h"

#include "platform/errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

ExclusiveLock::ExclusiveLock(const std::string& lockFile)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0) RaiseFromErrno(errno);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd_);
            RaiseFromErrno(error);
        }
    }
}

ExclusiveLock::~ExclusiveLock() { ::close(fd_); }

} // namespace platform

#include "platform/file_lock.h"

#include "platform/linux/drive_paths.h"
#include "platform/linux/errno_failures.h"
#include "platform/linux/folder_listing.h"
#include "platform/linux/locking.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace platform {
namespace linux_io {

UniqueDescriptor LockExclusively(const std::string& linuxPath) {
    UniqueDescriptor lock(folder_listing::OpenCreating(linuxPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.Get() < 0) RaiseFromErrno(errno);
    while (::flock(lock.Get(), LOCK_EX) != 0)
        if (errno != EINTR) RaiseFromErrno(errno);
    return lock;
}

} // namespace linux_io

ExclusiveLock::ExclusiveLock(std::string_view lockFile)
    : lockFile_(linux_io::HandleOf(linux_io::LockExclusively(MapPath(lockFile)).Release())) {}

ExclusiveLock::~ExclusiveLock() { ::close(linux_io::DescriptorOf(lockFile_)); }

} // namespace platform

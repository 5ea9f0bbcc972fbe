#include "platform/file_lock.h"

#include "platform/windows/locking.h"

namespace platform {
namespace win32 {

UniqueHandle LockExclusively(const std::wstring& nativePath) {
    OwnerOnlySecurity security;
    UniqueHandle lock(::CreateFileW(nativePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security.Attributes(),
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!lock.Valid()) RaiseLastError();
    OVERLAPPED start{};
    // The whole file, as far as a file can reach: the lock is on the name's
    // file, not on any bytes of it.
    if (!::LockFileEx(lock.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &start)) RaiseLastError();
    return lock;
}

} // namespace win32

ExclusiveLock::ExclusiveLock(std::string_view lockFile)
    : lockFile_(win32::HandleOf(win32::LockExclusively(win32::NativePath(lockFile)).Release())) {}

ExclusiveLock::~ExclusiveLock() { ::CloseHandle(win32::NativeOf(lockFile_)); }

} // namespace platform

#include "platform/temporary_files.h"

#include "platform/file_system.h"
#include "platform/windows/temporaries.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

struct KeptFile {
    std::wstring nativePath;
    win32::UniqueHandle keeper;
};

// One program thread: a plain table. Files go in the reverse order of their making.
std::vector<KeptFile> kept;

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace

namespace win32 {

HANDLE KeepTemporary(const std::wstring& nativePath, UniqueHandle keeper) {
    HANDLE duplicate = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), keeper.Get(), ::GetCurrentProcess(), &duplicate, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        RaiseLastError(ERR_TOO_MANY_FILES); // the keeper goes, and the file with it
    kept.push_back({nativePath, std::move(keeper)});
    return duplicate;
}

} // namespace win32

void KillTemporary(std::string_view path) {
    const std::wstring native = win32::NativePath(path);
    // The name is removed first (as Kill fails, when it fails); the kept
    // handle's close then lets the file go.
    Kill(path);
    const auto found = std::find_if(kept.rbegin(), kept.rend(),
                                    [&](const KeptFile& file) { return SamePath(file.nativePath, native); });
    if (found != kept.rend()) kept.erase(std::next(found).base());
}

} // namespace platform

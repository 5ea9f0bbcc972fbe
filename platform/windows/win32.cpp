#include "platform/windows/win32.h"

#include "platform/path_rules.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace platform::win32 {

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) Raise(ERR_BAD_FILE_NAME);
    const int length = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) Raise(ERR_BAD_FILE_NAME);
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(std::numeric_limits<int>::max())));
    const int needed = ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string narrow(static_cast<size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

std::wstring NativePath(std::string_view path) {
    const WindowsPath split = SplitWindowsPath(path);
    std::wstring native;
    native += static_cast<wchar_t>(split.drive);
    native += L":";
    if (split.components.empty()) native += L'\\';
    for (const std::string_view component : split.components) {
        native += L'\\';
        native += Wide(component);
    }
    // The usual limit counts the terminating NUL; longer paths need the
    // form that passes them to the file system as they are.
    if (native.size() >= MAX_PATH) native.insert(0, L"\\\\?\\");
    return native;
}

std::wstring FolderOf(const std::wstring& nativePath) {
    const size_t slash = nativePath.rfind(L'\\');
    if (slash == std::wstring::npos) return nativePath;
    // "c:\file" lies in "c:\", the drive's root, which keeps its backslash.
    if (slash == 2 && nativePath[1] == L':') return nativePath.substr(0, 3);
    return nativePath.substr(0, slash);
}

int32_t CatalogueNumberOf(DWORD error, int32_t fallback) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return ERR_FILE_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY: return ERR_PATH_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return ERR_PERMISSION_DENIED;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return ERR_FILE_EXISTS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ERR_DISK_FULL;
    case ERROR_TOO_MANY_OPEN_FILES: return ERR_TOO_MANY_FILES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ERR_OUT_OF_MEMORY;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ERR_BAD_FILE_NAME;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return ERR_DEVICE_IO;
    default: return fallback;
    }
}

void RaiseError(DWORD error, int32_t fallback) { Raise(CatalogueNumberOf(error, fallback)); }

namespace {

// One piece of the process token's information (TokenUser, TokenOwner), as the system gives it.
std::vector<unsigned char> TokenInformation(TOKEN_INFORMATION_CLASS kind) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) RaiseLastError(ERR_PERMISSION_DENIED);
    const UniqueHandle token(rawToken);
    DWORD size = 0;
    (void)::GetTokenInformation(token.Get(), kind, nullptr, 0, &size);
    if (size == 0) RaiseLastError(ERR_PERMISSION_DENIED);
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.Get(), kind, buffer.data(), size, &size)) RaiseLastError(ERR_PERMISSION_DENIED);
    return buffer;
}

// The SID of the account the process runs as, in `buffer` (TokenUser's).
PSID UserSid(const std::vector<unsigned char>& buffer) {
    TOKEN_USER user{};
    std::memcpy(&user, buffer.data(), sizeof user);
    return user.User.Sid;
}

// The string form of the SID of the account the process runs as.
std::wstring CurrentUserSid() {
    const std::vector<unsigned char> user = TokenInformation(TokenUser);
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(UserSid(user), &text)) RaiseLastError(ERR_PERMISSION_DENIED);
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

} // namespace

OwnerOnlySecurity::OwnerOnlySecurity() {
    // D:P: a protected list, so nothing is inherited; FA: full access, for
    // the user, SYSTEM (SY) and the Administrators (BA) alone.
    const std::wstring sddl = L"D:P(A;;FA;;;" + CurrentUserSid() + L")(A;;FA;;;SY)(A;;FA;;;BA)";
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr))
        RaiseLastError(ERR_PERMISSION_DENIED);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() { ::LocalFree(descriptor_); }

DWORD OwnerOnlySecurity::ApplyTo(HANDLE file) const {
    if (!::SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor_))
        return ::GetLastError();
    return 0;
}

bool OwnedByThisAccount(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, decltype(&::LocalFree)> held(descriptor, &::LocalFree);
    if (owner == nullptr) return false;
    const std::vector<unsigned char> user = TokenInformation(TokenUser);
    if (::EqualSid(owner, UserSid(user))) return true;
    const std::vector<unsigned char> defaultOwner = TokenInformation(TokenOwner);
    TOKEN_OWNER given{};
    std::memcpy(&given, defaultOwner.data(), sizeof given);
    return given.Owner != nullptr && ::EqualSid(owner, given.Owner);
}

bool IsFolder(const std::wstring& nativePath) {
    const DWORD attributes = ::GetFileAttributesW(nativePath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteFully(HANDLE handle, const char* data, size_t count) {
    while (count > 0) {
        const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!::WriteFile(handle, data, chunk, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        count -= written;
    }
    return true;
}

} // namespace platform::win32

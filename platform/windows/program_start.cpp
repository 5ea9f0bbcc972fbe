#include "platform/program_start.h"

#include "platform/windows/win32.h"

#include <vector>

namespace platform {
namespace {

// A system folder's path from a call that fills a buffer ("" when it fails).
template <class Call>
std::wstring SystemFolder(Call call) {
    wchar_t buffer[MAX_PATH + 1];
    const UINT length = call(buffer, static_cast<UINT>(MAX_PATH + 1));
    return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(buffer, length);
}

// What a Windows program needs to run, taken from the system itself and
// nothing from this process's environment (which holds the request): the
// system's folders, a temporary folder and a search path of the system's own.
std::wstring EnvironmentBlock() {
    const std::wstring windows = SystemFolder([](wchar_t* b, UINT n) { return ::GetSystemWindowsDirectoryW(b, n); });
    const std::wstring system = SystemFolder([](wchar_t* b, UINT n) { return ::GetSystemDirectoryW(b, n); });
    std::wstring temp;
    {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
        if (length > 0 && length <= MAX_PATH) temp.assign(buffer, length);
        if (temp.size() > 3 && temp.back() == L'\\') temp.pop_back();
    }
    std::vector<std::wstring> entries;
    if (!windows.empty()) {
        entries.push_back(L"SystemRoot=" + windows);
        entries.push_back(L"windir=" + windows);
        if (windows.size() >= 2 && windows[1] == L':') entries.push_back(L"SystemDrive=" + windows.substr(0, 2));
    }
    if (!system.empty()) entries.push_back(L"PATH=" + system + (windows.empty() ? L"" : L";" + windows));
    if (!temp.empty()) {
        entries.push_back(L"TEMP=" + temp);
        entries.push_back(L"TMP=" + temp);
    }
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0'; // an empty block still ends in two NULs
    return block;
}

// A handle on the null device that the child may inherit.
win32::UniqueHandle NullDevice(DWORD access) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    win32::UniqueHandle device(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device.Valid()) win32::RaiseLastError(ERR_DEVICE_IO);
    return device;
}

// The list of handles the child inherits: the three given, nothing else the
// process holds (the web server's pipes above all). Deleted by its owner.
class InheritedHandles {
public:
    explicit InheritedHandles(HANDLE* handles, size_t count) {
        SIZE_T size = 0;
        (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (size == 0 || !::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            list_ = nullptr;
            return;
        }
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                         nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    ~InheritedHandles() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

} // namespace

void StartProgram(std::string_view program, int32_t /*windowStyle*/) {
    const std::wstring path = win32::NativePath(program);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) Raise(ERR_FILE_NOT_FOUND);
    const std::wstring folder = win32::FolderOf(path);

    const win32::UniqueHandle input = NullDevice(GENERIC_READ);
    const win32::UniqueHandle output = NullDevice(GENERIC_WRITE);
    HANDLE handles[] = {input.Get(), output.Get()};
    const InheritedHandles inherited(handles, 2);

    STARTUPINFOEXW start{};
    start.StartupInfo.cb = inherited.Get() != nullptr ? sizeof start : sizeof start.StartupInfo;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    start.StartupInfo.wShowWindow = SW_HIDE;
    start.StartupInfo.hStdInput = input.Get();
    start.StartupInfo.hStdOutput = output.Get();
    start.StartupInfo.hStdError = output.Get();
    start.lpAttributeList = inherited.Get();

    // The program's own path, quoted, is its whole command line: no arguments.
    std::wstring commandLine = L"\"" + path + L"\"";
    std::wstring environment = EnvironmentBlock();
    PROCESS_INFORMATION started{};
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT;
    if (inherited.Get() != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                          folder.c_str(), &start.StartupInfo, &started))
        win32::RaiseLastError(ERR_FILE_NOT_FOUND);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
}

} // namespace platform

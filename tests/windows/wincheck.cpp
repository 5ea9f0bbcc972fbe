// wincheck: what the Windows-only checks need done from inside Windows (run
// under Wine by tests/windows/windows_cases.sh). Each command prints one line
// per finding, "ok: ..." or "FAIL: ...", and exits 1 when any failed.
//
//   wincheck upload EXE TEMP_FOLDER finish|terminate PAGE_FILE
//       runs EXE as a web server runs a CGI, posting a multipart body whose
//       first upload holds CR LF, lone CR and LF, 0x1A and 0x00; while the
//       body stalls in a second upload, the first one is read back from
//       TEMP_FOLDER and compared byte for byte. Then the body is finished
//       (the page goes to PAGE_FILE) or the process is ended with
//       TerminateProcess; either way no upload may stay in TEMP_FOLDER.
//   wincheck hold FILE MARKER SECONDS
//       holds FILE open for reading and writing without sharing it for
//       delete (as an FTP server holds its account file), creates MARKER once
//       it does, and lets go after SECONDS.
//   wincheck acl FILE
//       prints "user" and the SID of the account running it, then what the
//       access list of FILE grants, as the stand-in below reports clear.txt's.
//   Run under the name makepass.pif (copied so), it stands in for the
//   password program: it reports in exchange.txt (its current folder) what it
//   was started with (folder, environment, standard handles) and the access
//   list of clear.txt, and answers "$HASHED$" and the clear password in encrypt.txt.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Report(bool good, const std::string& what) {
    std::printf("%s: %s\n", good ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!good) ++failures;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Narrow(const std::wstring& text) {
    std::string result;
    for (const wchar_t c : text) result += c < 128 ? static_cast<char>(c) : '?';
    return result;
}

bool WriteAll(HANDLE handle, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

// The whole file, shared every way (a delete-on-close file is read so too); nullptr-like "" with ok false when it cannot be read.
bool ReadWhole(const std::wstring& path, std::string& bytes) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    ::CloseHandle(file);
    return true;
}

// The files in `folder`, by name.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

constexpr const char* kBoundary = "----wincheck-boundary-7c1e";

std::string FilePart(const std::string& name, const std::string& data) {
    return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
           name + ".bin\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n";
}

// Bytes a text-mode C runtime would change or stop at, among others.
std::string TroublesomeBytes() {
    std::string data;
    for (int round = 0; round < 2000; ++round) {
        data += "line\r\n";
        data += '\x1a';
        data.push_back('\0');
        data += "lf\nlone cr\r";
        data += static_cast<char>(round & 0xff);
    }
    data += "\x1a\r\n\x1a";
    return data;
}

int Upload(const std::wstring& exe, const std::wstring& tempFolder, bool terminate, const std::wstring& pageFile) {
    const std::string data = TroublesomeBytes();
    std::string second(200000, 'b');
    const std::string head = FilePart("a", data) + FilePart("b", second).substr(0, 100000);
    const std::string body = FilePart("a", data) + FilePart("b", second) + "--" + kBoundary + "--\r\n";

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 1 << 20)) return Report(false, "pipe"), 1;
    ::SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    const HANDLE page = ::CreateFileW(pageFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);

    std::wstring environment;
    for (const std::string& entry :
         {std::string("REQUEST_METHOD=POST"), std::string("CONTENT_TYPE=multipart/form-data; boundary=") + kBoundary,
          "CONTENT_LENGTH=" + std::to_string(body.size()), std::string("SystemRoot=C:\\windows")}) {
        environment += Wide(entry);
        environment += L'\0';
    }
    environment += L'\0';
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = readEnd;
    start.hStdOutput = page;
    start.hStdError = page;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &start, &process))
        return Report(false, "CreateProcess of the CGI"), 1;
    ::CloseHandle(readEnd);
    ::CloseHandle(page);
    WriteAll(writeEnd, head);

    // Both uploads on disk while the body stalls in the second.
    std::vector<std::wstring> files;
    for (int wait = 0; wait < 2000 && (files = FilesIn(tempFolder)).size() < 2; ++wait) ::Sleep(10);
    Report(files.size() == 2, "both uploads are on disk while the body stalls (" + std::to_string(files.size()) + ")");
    bool matched = false;
    for (const std::wstring& name : files) {
        std::string bytes;
        if (ReadWhole(tempFolder + L"\\" + name, bytes) && bytes == data) matched = true;
    }
    Report(matched, "the upload holding CR LF, lone CR and LF, 0x1A and 0x00 arrived byte for byte");

    if (terminate) {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, 30000);
        ::CloseHandle(writeEnd);
    } else {
        WriteAll(writeEnd, body.substr(head.size()));
        ::CloseHandle(writeEnd);
        Report(::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0, "the run ends once the body is in");
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // The system removes a delete-on-close file once the last handle is gone.
    for (int wait = 0; wait < 200 && !FilesIn(tempFolder).empty(); ++wait) ::Sleep(10);
    Report(FilesIn(tempFolder).empty(), terminate ? "no upload stays after TerminateProcess" : "no upload stays after the run");
    return failures == 0 ? 0 : 1;
}

int Hold(const std::wstring& file, const std::wstring& marker, int seconds) {
    const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return Report(false, "open the file to hold"), 1;
    const HANDLE mark = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ::CloseHandle(mark);
    ::Sleep(static_cast<DWORD>(seconds) * 1000);
    ::CloseHandle(held);
    return 0;
}

// The string form of a SID ("?" when it cannot be had).
std::string SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return "?";
    std::string result = Narrow(text);
    ::LocalFree(text);
    return result;
}

std::string CurrentUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return "?";
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::string sid = "?";
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        sid = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    ::CloseHandle(token);
    return sid;
}

// What the access list of `file` grants, as lines for exchange.txt: the
// descriptor in string form, then "protected" or not, then one line for each
// entry: "allow|other SID inherited|own".
std::string AccessList(const std::wstring& file) {
    const HANDLE handle = ::CreateFileW(file.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "acl-unreadable\r\n";
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = ::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                           nullptr, &descriptor);
    ::CloseHandle(handle);
    if (status != ERROR_SUCCESS) return "acl-unreadable\r\n";
    std::string lines;
    wchar_t* text = nullptr;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr)) {
        lines += "sddl " + Narrow(text) + "\r\n";
        ::LocalFree(text);
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    lines += (control & SE_DACL_PROTECTED) != 0 ? "protected\r\n" : "not-protected\r\n";
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(list, i, &entry)) continue;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        const bool allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        const std::string sid = allow ? SidText(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart) : "-";
        lines += std::string("ace ") + (allow ? "allow " : "other ") + sid +
                 ((header->AceFlags & INHERITED_ACE) != 0 ? " inherited" : " own") + "\r\n";
    }
    ::LocalFree(descriptor);
    return lines;
}

std::string HandleKind(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: return "char";
    case FILE_TYPE_DISK: return "disk";
    case FILE_TYPE_PIPE: return "pipe";
    default: return "unknown";
    }
}

int StandIn() {
    std::string report;
    wchar_t folder[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, folder);
    report += "folder " + Narrow(folder) + "\r\n";
    report += "user " + CurrentUser() + "\r\n";
    report += "stdin " + HandleKind(STD_INPUT_HANDLE) + "\r\nstdout " + HandleKind(STD_OUTPUT_HANDLE) + "\r\nstderr " +
              HandleKind(STD_ERROR_HANDLE) + "\r\n";
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1)
            report += "env " + Narrow(entry) + "\r\n";
        ::FreeEnvironmentStringsW(block);
    }
    report += AccessList(L"clear.txt");
    std::string clear;
    ReadWhole(L"clear.txt", clear);
    clear = clear.substr(0, clear.find_first_of("\r\n"));
    const HANDLE out = ::CreateFileW(L"exchange.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    WriteAll(out, report);
    ::CloseHandle(out);
    const HANDLE answer = ::CreateFileW(L"encrypt.partial", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    WriteAll(answer, "$HASHED$" + clear + "\r\n");
    ::CloseHandle(answer);
    ::MoveFileExW(L"encrypt.partial", L"encrypt.txt", MOVEFILE_REPLACE_EXISTING);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::wstring self(module, length);
    if (self.size() >= 12 && ::CompareStringOrdinal(self.c_str() + self.size() - 12, 12, L"makepass.pif", 12, TRUE) == CSTR_EQUAL)
        return StandIn();
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"upload" && argc == 6)
        return Upload(argv[2], argv[3], std::wstring(argv[4]) == L"terminate", argv[5]);
    if (command == L"hold" && argc == 5) return Hold(argv[2], argv[3], _wtoi(argv[4]));
    if (command == L"acl" && argc == 3) {
        const std::string lines = "user " + CurrentUser() + "\r\n" + AccessList(argv[2]);
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        return 0;
    }
    std::fprintf(stderr, "usage: wincheck upload EXE TEMP finish|terminate PAGE | hold FILE MARKER SECONDS | acl FILE\n");
    return 2;
}

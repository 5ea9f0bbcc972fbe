// Shared set-up for tests of the request layer's routines: a fresh run whose
// request is a plain list and whose output is a memory file; the process
// environment and the drives folder replaced for the tests of the process's
// own start-up.
#pragma once

#include "cgi/accept_types.h"
#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/multipart.h"
#include "cgi/output.h"
#include "cgi/request.h"
#include "cgi/run.h"
#include "platform/file_slots.h"
#include "platform/std_io.h"
#include "tests/support/error_page.h"
#include "tests/support/scoped_drives.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/linux/descriptors.h"
#include "platform/linux/drive_paths.h"

#include <sys/mman.h>
#include <unistd.h>

extern char** environ;
#endif

namespace cgi_test {

#ifdef _WIN32
// Where the test itself finds the file at a path the program uses: the same path on Windows.
inline std::string SystemPath(const std::string& windowsPath) { return windowsPath; }

// A temporary file that the system removes when it is closed, read back from its start.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& content = "") : handle_(Create()) {
        DWORD written = 0;
        if (!content.empty() &&
            (!::WriteFile(handle_, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) ||
             written != content.size()))
            ADD_FAILURE() << "cannot fill memory file";
        ::SetFilePointerEx(handle_, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
    }
    ~MemoryFile() { ::CloseHandle(handle_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    platform::Handle handle() const { return static_cast<platform::Handle>(reinterpret_cast<intptr_t>(handle_)); }

    // Empties the file; what is written next starts it again.
    void Clear() {
        if (!::SetFilePointerEx(handle_, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle_))
            ADD_FAILURE() << "cannot empty memory file";
    }

    // Reads on from the file's position, as the program under test would; answers what it got.
    std::string ReadOn(size_t count) const {
        std::string got(count, '\0');
        DWORD read = 0;
        if (!::ReadFile(handle_, got.data(), static_cast<DWORD>(count), &read, nullptr)) read = 0;
        got.resize(read);
        return got;
    }

    // Reads through a handle of its own, so the writer's position stays.
    std::string Content() const {
        std::string result;
        HANDLE reader = ::ReOpenFile(handle_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
        if (reader == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot read memory file back";
            return result;
        }
        char buffer[65536];
        DWORD got = 0;
        while (::ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0) result.append(buffer, got);
        ::CloseHandle(reader);
        return result;
    }

private:
    static HANDLE Create() {
        // Beside the test's drives when it has them (drive C: is emptied between tests), else the temporary folder.
        wchar_t folder[MAX_PATH + 1];
        wchar_t name[MAX_PATH + 1];
        const DWORD got = ::GetEnvironmentVariableW(L"MORVANE_TEST_DRIVES", folder, MAX_PATH + 1);
        if (got == 0 || got > MAX_PATH) ::GetTempPathW(MAX_PATH + 1, folder);
        if (::GetTempFileNameW(folder, L"mvt", 0, name) == 0) {
            ADD_FAILURE() << "no temporary file name in the temporary folder, error " << ::GetLastError();
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE handle = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) ADD_FAILURE() << "cannot make memory file";
        return handle;
    }

    HANDLE handle_;
};

// An anonymous pipe: the test writes, the program under test reads.
class Pipe {
public:
    Pipe() {
        if (!::CreatePipe(&reader_, &writer_, nullptr, 0)) ADD_FAILURE() << "cannot make pipe";
    }
    ~Pipe() {
        CloseWriter();
        ::CloseHandle(reader_);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    platform::Handle reader() const { return static_cast<platform::Handle>(reinterpret_cast<intptr_t>(reader_)); }
    bool Write(const char* data, size_t count) {
        DWORD written = 0;
        return ::WriteFile(writer_, data, static_cast<DWORD>(count), &written, nullptr) && written == count;
    }
    void CloseWriter() {
        if (writer_ != nullptr) ::CloseHandle(writer_);
        writer_ = nullptr;
    }

private:
    HANDLE reader_ = nullptr;
    HANDLE writer_ = nullptr;
};

// Replaces the process environment with `entries` ("name=value") until the
// object goes, for the tests of the process's own environment. Nothing may
// set or unset a variable meanwhile.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& entries)
        : saved_(Current()) {
        Clear();
        for (const auto& [name, value] : entries) ::SetEnvironmentVariableA(name.c_str(), value.c_str());
    }
    ~ScopedEnvironment() {
        Clear();
        for (const std::wstring& entry : saved_) {
            const size_t equals = entry.find(L'=', 1); // "=C:=C:\..." entries start with "="
            if (equals != std::wstring::npos)
                ::SetEnvironmentVariableW(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static std::vector<std::wstring> Current() {
        std::vector<std::wstring> entries;
        if (wchar_t* block = ::GetEnvironmentStringsW()) {
            for (const wchar_t* entry = block; *entry != L'\0'; entry += entries.back().size() + 1)
                entries.emplace_back(entry);
            ::FreeEnvironmentStringsW(block);
        }
        return entries;
    }
    static void Clear() {
        for (const std::wstring& entry : Current()) {
            const size_t equals = entry.find(L'=', 1);
            if (equals != std::wstring::npos) ::SetEnvironmentVariableW(entry.substr(0, equals).c_str(), nullptr);
        }
    }

    std::vector<std::wstring> saved_;
};
#else

// Where the test itself finds the file at a path the program uses: its place under the drives folder.
inline std::string SystemPath(const std::string& windowsPath) { return platform::MapPath(windowsPath); }

// A memory file, read back from its start.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& content = "") : fd_(::memfd_create("morvane-test", MFD_CLOEXEC)) {
        if (!platform::linux_io::WriteFully(fd_, content.data(), content.size())) ADD_FAILURE() << "cannot fill memory file";
        ::lseek(fd_, 0, SEEK_SET);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int fd() const { return fd_; }
    platform::Handle handle() const { return platform::linux_io::HandleOf(fd_); }

    // Empties the file; what is written next starts it again.
    void Clear() {
        if (::ftruncate(fd_, 0) != 0) ADD_FAILURE() << "cannot empty memory file";
        ::lseek(fd_, 0, SEEK_SET);
    }

    // Reads on from the file's position, as the program under test would; answers what it got.
    std::string ReadOn(size_t count) const {
        std::string got(count, '\0');
        const ssize_t read = ::read(fd_, got.data(), count);
        got.resize(read > 0 ? static_cast<size_t>(read) : 0);
        return got;
    }

    std::string Content() const {
        std::string result;
        char buffer[65536];
        for (off_t offset = 0;;) {
            const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
            if (got <= 0) return result;
            result.append(buffer, static_cast<size_t>(got));
            offset += got;
        }
    }

private:
    int fd_;
};

// An anonymous pipe: the test writes, the program under test reads.
class Pipe {
public:
    Pipe() {
        if (::pipe(fds_) != 0) ADD_FAILURE() << "cannot make pipe";
    }
    ~Pipe() {
        CloseWriter();
        ::close(fds_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    platform::Handle reader() const { return platform::linux_io::HandleOf(fds_[0]); }
    bool Write(const char* data, size_t count) { return ::write(fds_[1], data, count) == static_cast<ssize_t>(count); }
    void CloseWriter() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

// Replaces the process environment with `entries` ("name=value", or anything
// else a parent could pass) until the object goes, for the tests of the
// process's own environment. Nothing may set or unset a variable meanwhile.
class ScopedEnvironment {
public:
    struct Raw {};
    ScopedEnvironment(Raw, std::vector<std::string> entries) : entries_(std::move(entries)), saved_(environ) {
        for (std::string& entry : entries_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
        environ = pointers_.data();
    }
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& entries)
        : ScopedEnvironment(Raw{}, Join(entries)) {}
    ~ScopedEnvironment() { environ = saved_; }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static std::vector<std::string> Join(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::vector<std::string> joined;
        for (const auto& [name, value] : entries) joined.push_back(name + "=" + value);
        return joined;
    }

    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
    char** saved_;
};
#endif

using testing_support::ScopedDrives;
using testing_support::ErrorPage;
using testing_support::FailureInfo;

// Every test starts from a fresh run that writes into a memory file.
class CgiTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetReadSizeCap(0);
        StartRequest({});
    }

    void TearDown() override {
        cgi::ResetRun(); // whatever is still pending goes nowhere
        platform::SetReadSizeCap(0);
        platform::CloseAll();
    }

    // Starts a fresh run of the request made of `environment` ("name=value"
    // entries), with `exePath` as ExePath and `input` as standard input;
    // standard output is this test's memory file.
    void StartRequest(std::vector<std::string> environment, std::string exePath = "",
                      platform::Handle input = platform::NoHandle) {
        cgi::ResetRun();
        cgi::CaptureRequest({std::move(environment), std::move(exePath), input, out_.handle()});
    }

    // Everything written so far.
    std::string Output() {
        cgi::FlushOutput();
        return out_.Content();
    }

    // The fields as (name, value) pairs in table order.
    static std::vector<std::pair<std::string, std::string>> Fields() {
        std::vector<std::pair<std::string, std::string>> result;
        for (const cgi::FormField& field : cgi::FormFields) result.emplace_back(field.Name, field.Value);
        return result;
    }

    MemoryFile out_;
};

} // namespace cgi_test

// Shared set-up for tests of the request layer's routines: the run's state
// cleared, standard output pointed at a memory file, the environment and the
// drives folder replaced for the length of a test.
#pragma once

#include "cgi/accept_types.h"
#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/multipart.h"
#include "cgi/output.h"
#include "cgi/request.h"
#include "platform/file_slots.h"
#include "platform/linux/descriptors.h"
#include "platform/std_io.h"
#include "tests/support/error_page.h"
#include "tests/support/scoped_drives.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace cgi_test {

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

// Replaces the process environment with `entries` ("name=value", or anything
// else a parent could pass) until the object goes. Nothing may set or unset a
// variable meanwhile.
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

using testing_support::ScopedDrives;
using testing_support::ErrorPage;
using testing_support::FailureInfo;

// Every test starts from the state of a fresh run, writing into a memory file.
class CgiTest : public ::testing::Test {
protected:
    void SetUp() override {
        cgi::StdOut = platform::NoHandle;
        cgi::FlushOutput(); // whatever an earlier test left unwritten goes nowhere
        cgi::StdOut = out_.handle();
        cgi::StdIn = platform::NoHandle;
        cgi::ResetErrorContext();
        cgi::Request = cgi::RequestRecord{};
        cgi::ExtraHeaders.Clear();
        cgi::AcceptTypes.Clear();
        cgi::ClearFormFields();
        cgi::FileFields.Clear();
        platform::SetReadSizeCap(0);
    }

    void TearDown() override {
        cgi::StdOut = platform::NoHandle;
        cgi::FlushOutput();
        cgi::StdIn = platform::NoHandle;
        platform::SetReadSizeCap(0);
        platform::CloseAll();
    }

    // Everything written so far.
    std::string Output() {
        cgi::FlushOutput();
        return out_.Content();
    }

    // The fields as (name, value) pairs in table order.
    static std::vector<std::pair<std::string, std::string>> Fields() {
        std::vector<std::pair<std::string, std::string>> result;
        for (const cgi::NameValue& field : cgi::FormFields) result.emplace_back(field.Name, field.Value);
        return result;
    }

    MemoryFile out_;
};

} // namespace cgi_test

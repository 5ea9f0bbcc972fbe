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

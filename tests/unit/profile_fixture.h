// A drive folder of its own for each profile test, and raw file helpers.
#pragma once

#include "platform/errors.h"
#include "profile/testing.h"
#include "tests/support/file_names.h"
#include "tests/support/process_runner.h"
#include "tests/support/scoped_drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The failure `body` raises; number 0 ("no failure") when it raises none.
inline platform::Failure FailureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const platform::Failure& failure) {
        return failure;
    }
    return platform::Failure(0, "no failure");
}

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        drives_.emplace();
        root_ = drives_->root();
        std::filesystem::create_directories(root_ / "c" / "ftp");
    }
    void TearDown() override {
        // The cache keeps the files it remembers open; Windows removes no folder that holds an open file.
        profile::testing::ForgetCache();
        drives_.reset();
    }

    // The Linux path of c:\ftp\<name>.
    std::filesystem::path Disk(const std::string& name = "morvane.ini") const { return root_ / "c" / "ftp" / name; }
    static constexpr const char* kFile = "c:\\ftp\\morvane.ini";

    static void Put(const std::filesystem::path& path, const std::string& bytes) {
        testing_support::WriteTextFile(path.string(), bytes);
    }
    static std::string Get(const std::filesystem::path& path) { return testing_support::ReadTextFile(path.string()); }
    // The names in the test file's folder, sorted, one per line.
    std::string FolderListing() const {
        std::string listing;
        for (const std::string& name : testing_support::FileNames((root_ / "c" / "ftp").string())) listing += name + "\n";
        return listing;
    }

    std::filesystem::path root_;

private:
    std::optional<testing_support::ScopedDrives> drives_;
};

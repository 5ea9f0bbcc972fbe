// A drive folder of its own for each profile test, and raw file helpers.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("MORVANE_ROOT")) oldRoot_ = old;
        char pattern[] = "/tmp/profile_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(root_ / "c" / "ftp");
        ::setenv("MORVANE_ROOT", root_.c_str(), 1);
    }
    void TearDown() override {
        if (oldRoot_) ::setenv("MORVANE_ROOT", oldRoot_->c_str(), 1);
        else ::unsetenv("MORVANE_ROOT");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // The Linux path of c:\ftp\<name>.
    std::filesystem::path Disk(const std::string& name = "morvane.ini") const { return root_ / "c" / "ftp" / name; }
    static constexpr const char* kFile = "c:\\ftp\\morvane.ini";

    static void Put(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string Get(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The names in the test file's folder, sorted, one per line.
    std::string FolderListing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_ / "c" / "ftp"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string listing;
        for (const auto& name : names) listing += name + "\n";
        return listing;
    }

    std::filesystem::path root_;

private:
    std::optional<std::string> oldRoot_;
};

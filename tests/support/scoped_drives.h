// A fresh drives folder, named by MORVANE_ROOT for as long as the object
// lives; the variable's earlier value, or its absence, comes back after.
// Nothing else may set MORVANE_ROOT meanwhile.
//
// On Windows the drives are the system's: MORVANE_TEST_DRIVES names a folder
// whose subfolder "c" is drive C: (under Wine, the prefix's drive link, made
// by tests/windows/run_windows_tests.sh). What the tests put there is
// removed before and after each test, and what was there at the first use
// is kept, so the same Linux-style relative paths ("c/ftp/...") hold.
#pragma once

#include "tests/support/process_runner.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace testing_support {

// Writes a file at `relative` below the folder `root`, making its folders; answers its path.
inline std::string WriteBelow(const std::string& root, const std::string& relative, const std::string& content) {
    const std::string path = root + "/" + relative;
    MakeFolders(std::filesystem::path(path).parent_path().string());
    WriteTextFile(path, content);
    return path;
}

#ifdef _WIN32
class ScopedDrives {
public:
    ScopedDrives() : root_(Root()) { Clear(); }
    ~ScopedDrives() { Clear(); }
    ScopedDrives(const ScopedDrives&) = delete;
    ScopedDrives& operator=(const ScopedDrives&) = delete;

    const std::string& root() const { return root_; }

    // Writes a file at a path below the root, making its folders; answers its path.
    std::string Write(const std::string& relative, const std::string& content) const {
        return WriteBelow(root(), relative, content);
    }

private:
    static std::string Root() {
        const char* root = std::getenv("MORVANE_TEST_DRIVES");
        if (root == nullptr || *root == '\0')
            throw std::runtime_error("MORVANE_TEST_DRIVES names no folder whose \"c\" is drive C:");
        return root;
    }
    // Removes from drive C: what was not there when the first object was made.
    void Clear() const {
        const std::filesystem::path drive = std::filesystem::path(root_) / "c";
        static const std::vector<std::filesystem::path> kept = Names(drive);
        for (const std::filesystem::path& name : Names(drive))
            if (std::find(kept.begin(), kept.end(), name) == kept.end()) {
                std::error_code ignored; // what cannot go shows in the next test
                std::filesystem::remove_all(drive / name, ignored);
            }
    }
    static std::vector<std::filesystem::path> Names(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> names;
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
            names.push_back(entry->path().filename());
        return names;
    }

    std::string root_;
};
#else
class ScopedDrives {
public:
    ScopedDrives() {
        if (const char* old = std::getenv("MORVANE_ROOT")) old_ = old;
        MakeFolders(folder_.path() + "/c");
        ::setenv("MORVANE_ROOT", folder_.path().c_str(), 1);
    }
    ~ScopedDrives() {
        if (old_) ::setenv("MORVANE_ROOT", old_->c_str(), 1);
        else ::unsetenv("MORVANE_ROOT");
    }
    ScopedDrives(const ScopedDrives&) = delete;
    ScopedDrives& operator=(const ScopedDrives&) = delete;

    const std::string& root() const { return folder_.path(); }

    // Writes a file at a Linux path below the root, making its folders; answers its path.
    std::string Write(const std::string& relative, const std::string& content) const {
        return WriteBelow(root(), relative, content);
    }

private:
    TempFolder folder_;
    std::optional<std::string> old_;
};

#endif

} // namespace testing_support

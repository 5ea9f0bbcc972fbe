// A fresh drives folder, named by MORVANE_ROOT for as long as the object
// lives; the variable's earlier value, or its absence, comes back after.
// Nothing else may set MORVANE_ROOT meanwhile.
#pragma once

#include "tests/support/process_runner.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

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
        const std::string path = root() + "/" + relative;
        MakeFolders(std::filesystem::path(path).parent_path().string());
        WriteTextFile(path, content);
        return path;
    }

private:
    TempFolder folder_;
    std::optional<std::string> old_;
};

} // namespace testing_support

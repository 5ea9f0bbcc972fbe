#include "platform/environment.h"

#include "platform/linux/drive_paths.h"
#include "platform/path_rules.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// The entries as they stood when entry 1 was last asked for: a caller walks
// the environment from 1 upwards, and each step then costs the same however
// long the environment is. The copies lie end to end in one string.
std::string snapshot;
std::vector<std::string_view> entries; // into snapshot
bool haveSnapshot = false;

void TakeSnapshot() {
    size_t count = 0;
    size_t length = 0;
    for (; environ != nullptr && environ[count] != nullptr; ++count) length += std::strlen(environ[count]);
    snapshot.clear();
    snapshot.reserve(length); // no reallocation below: the views stay valid
    entries.clear();
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t start = snapshot.size();
        snapshot += environ[i];
        entries.emplace_back(snapshot.data() + start, snapshot.size() - start);
    }
    haveSnapshot = true;
}

// The running executable's absolute Linux path (links resolved); read once.
const std::string& ExecutablePath() {
    static const std::string path = [] {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return length <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
    }();
    return path;
}
} // namespace

std::string_view EnvironmentEntry(int32_t n) {
    if (n == 1 || !haveSnapshot) TakeSnapshot();
    if (n < 1 || static_cast<size_t>(n) > entries.size()) return {};
    return entries[static_cast<size_t>(n - 1)];
}

std::string ExeFolder() {
    const std::string& path = ExecutablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "C:\\";
    return WindowsFormOf(slash == 0 ? std::string("/") : path.substr(0, slash));
}

std::string ExeName() {
    std::string name(LastComponent(ExecutablePath()));
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace platform

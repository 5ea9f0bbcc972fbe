#include "platform/environment.h"
#include "platform/environment_system.h"

#include "platform/linux/drive_paths.h"
#include "platform/path_rules.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace platform {
namespace environment_system {

void ForEachEntry(const std::function<void(std::string_view entry)>& visit) {
    for (size_t i = 0; environ != nullptr && environ[i] != nullptr; ++i) visit(environ[i]);
}

// Read once.
const std::string& ExecutablePath() {
    static const std::string path = [] {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return length <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
    }();
    return path;
}

} // namespace environment_system

std::string AccountName() {
    const uid_t uid = ::geteuid();
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return found->pw_name;
    return std::to_string(uid);
}

std::string ExeFolder() {
    const std::string& path = environment_system::ExecutablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "C:\\";
    return WindowsFormOf(slash == 0 ? std::string("/") : path.substr(0, slash));
}

} // namespace platform

#include "platform/environment.h"

#include "platform/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

extern char** environ;

namespace platform {
namespace {
std::string commandLine;

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<size_t>(length));
}
} // namespace

std::string EnvironmentEntry(int32_t n) {
    if (n < 1 || environ == nullptr) return {};
    for (int32_t i = 1; environ[i - 1] != nullptr; ++i) {
        if (i == n) return environ[i - 1];
    }
    return {};
}

void RecordCommandLine(int argc, char** argv) {
    commandLine.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
}

std::string CommandLine() { return commandLine; }

std::string ExeFolder() {
    const std::string path = ExecutablePath();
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

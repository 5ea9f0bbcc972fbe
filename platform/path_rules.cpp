#include "platform/path_rules.h"

#include "platform/ascii.h"
#include "platform/errors.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

WindowsPath SplitWindowsPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) Raise(ERR_BAD_FILE_NAME);
    WindowsPath split;
    if (path.size() >= 2 && path[1] == ':') {
        const char letter = LowerAscii(path[0]);
        if (letter < 'a' || letter > 'z') Raise(ERR_BAD_FILE_NAME);
        split.drive = letter;
        path.remove_prefix(2);
    }
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (end > start) {
            const std::string_view component = path.substr(start, end - start);
            if (component == "." || component == "..") Raise(ERR_PATH_NOT_FOUND);
            split.components.push_back(component);
        }
        start = end + 1;
    }
    return split;
}

std::string_view LastComponent(std::string_view path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace platform

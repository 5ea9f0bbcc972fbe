#include "accounts/copied_folders.h"

#include "platform/ascii.h"

namespace accounts {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

std::string RenameFolders(std::string_view value, std::string_view from, std::string_view to) {
    if (from.empty() || value.find_first_of("\\/") == std::string_view::npos) return std::string(value);
    std::string renamed;
    renamed.reserve(value.size());
    size_t at = 0;
    bool inPath = true; // no comma has ended the path yet
    while (at <= value.size()) {
        // A component: from here to the next separator, comma or end.
        size_t end = at;
        while (end < value.size() && !IsSeparator(value[end]) && value[end] != ',') ++end;
        const std::string_view component = value.substr(at, end - at);
        if (inPath && platform::EqualsIgnoringCase(component, from)) renamed += to;
        else renamed += component;
        if (end == value.size()) break;
        // What follows a comma is no path (an Access value's rights), nor is
        // anything after it: a folder name holding a comma is left as it is.
        if (value[end] == ',') inPath = false;
        renamed += value[end];
        at = end + 1;
    }
    return renamed;
}

} // namespace accounts

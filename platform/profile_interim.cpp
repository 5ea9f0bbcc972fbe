// INTERIM stand-in for the profile layer so that the application builds and
// its tests run before the real implementation lands. Deleted on merge.
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// Trims the listed blank bytes from both ends; text made only of them becomes empty.
std::string Strip(std::string_view s) {
    const char* blanks = " \t\v\f\x1a";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(blanks);
    return std::string(s.substr(b, e - b + 1));
}

// Only A-Z are folded, so section and key names match regardless of ASCII case and every other
// byte compares as it is.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// `exists` reports whether the file opened; a missing file yields no lines. getline splits on LF
// only, and one trailing CR is dropped, so a lone CR does not split a line.
std::vector<std::string> Lines(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool IsHeader(const std::string& stripped, std::string& name) {
    if (stripped.empty() || stripped[0] != '[') return false;
    const size_t close = stripped.rfind(']');
    if (close == std::string::npos || close == 0) return false;
    // The name lies between the '[' and the last ']', trimmed; "[]" still counts as a header, with
    // an empty name.
    name = Strip(std::string_view(stripped).substr(1, close - 1));
    return true;
}

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    int32_t size, std::string_view file) {
    bool exists = false;
    const auto lines = Lines(MapPath(file), exists);
    const std::string wantSection = Lower(Strip(section)), wantKey = Lower(Strip(key));
    bool in = false;
    for (const auto& raw : lines) {
        const std::string s = Strip(raw);
        std::string name;
        if (IsHeader(s, name)) {
            // Reaching the next header after the wanted section ends the search, so only the first
            // section of a name is read.
            if (in) break;
            in = Lower(name) == wantSection;
            continue;
        }
        if (!in || s.empty() || s[0] == ';') continue;
        const size_t eq = s.find('=');
        if (eq == std::string::npos) continue;
        if (Lower(Strip(std::string_view(s).substr(0, eq))) != wantKey) continue;
        std::string value = Strip(std::string_view(s).substr(eq + 1));
        // `size` counts a terminator as a C buffer would: with size 4, "abcdef" becomes "abc". A
        // size of 0 or less keeps the whole value.
        if (size > 0 && value.size() > static_cast<size_t>(size - 1)) value.resize(static_cast<size_t>(size - 1));
        return value;
    }
    return std::string(defaultValue);
}

void WriteProfileKeys(std::string_view section, const ProfileKeys& keys, std::string_view file) {
    const std::string path = MapPath(file);
    bool exists = false;
    auto lines = Lines(path, exists);
    const std::string wantSection = Lower(Strip(section));
    for (const auto& [key, value] : keys) {
        // A CR or LF in a value would break the line structure, so the value is refused before
        // anything is written.
        if (value.find_first_of("\r\n") != std::string::npos) Raise(ERR_INVALID_ARGUMENT);
        const std::string wantKey = Lower(Strip(key));
        bool in = false, done = false;
        // Tracks the header or the last non-empty line of the section, so a new key lands after
        // the last content and before any trailing empty lines.
        size_t lastInSection = lines.size();
        bool found = false;
        // Each key rescans the lines, so changes made for earlier keys in the same call are seen.
        for (size_t i = 0; i < lines.size() && !done; ++i) {
            const std::string s = Strip(lines[i]);
            std::string name;
            if (IsHeader(s, name)) {
                if (in) break;
                in = Lower(name) == wantSection;
                if (in) { found = true; lastInSection = i; }
                continue;
            }
            if (!in) continue;
            if (!s.empty()) lastInSection = i;
            const size_t eq = s.find('=');
            if (s.empty() || s[0] == ';' || eq == std::string::npos) continue;
            if (Lower(Strip(std::string_view(s).substr(0, eq))) == wantKey) {
                // The key keeps its spelling from the file; blanks around the '=' and the value
                // are dropped.
                lines[i] = Strip(std::string_view(s).substr(0, eq)) + "=" + Strip(value);
                done = true;
            }
        }
        if (done) continue;
        if (!found) {
            std::string header(1, '[');
            header += section;
            header += ']';
            lines.push_back(header);
            lines.push_back(key + "=" + Strip(value));
        } else {
            // For example, with the header at 0, a key at 1 and an empty line at 2, lastInSection
            // is 1 and the new line goes in at index 2.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastInSection + 1), key + "=" + Strip(value));
        }
    }
    // Every line is written with CR LF into a file beside the target, which is then renamed over
    // the target path; a failed write removes that file and raises ERR_DISK_FULL.
    const std::string temp = path + ".interim-tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto& l : lines) out << l << "\r\n";
        out.flush();
        if (!out) { std::remove(temp.c_str()); Raise(ERR_DISK_FULL); }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) Raise(ERR_PATH_FILE_ACCESS);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view file) {
    // A Failure thrown during the write becomes false; exceptions of other types propagate.
    try {
        WriteProfileKeys(section, ProfileKeys{{std::string(key), std::string(value)}}, file);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

} // namespace platform

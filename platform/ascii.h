// ASCII case folding. Every name compared without regard to case here (CGI
// variables, form fields, profile sections and keys, path components) folds
// the letters A to Z only, whatever the locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace platform {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Inline: the request layer matches every environment name against a list of
// names, and most comparisons end at the length check.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

} // namespace platform

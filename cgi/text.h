// Small text helpers shared by the request layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace cgi {

// ASCII case folding: the names the request layer compares are ASCII.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);

// Inline: the request layer matches every environment name against a list of
// names, and most comparisons end at the length check.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

// `text` without the blanks (spaces) at both ends.
std::string_view TrimBlanks(std::string_view text);

// Decimal text to a number, blanks around it allowed. ERR_TYPE_MISMATCH for a
// text that is no decimal number (the empty one included), ERR_OVERFLOW for
// one out of the range of the result.
int16_t ToInt16(std::string_view text);
int32_t ToInt32(std::string_view text);

} // namespace cgi

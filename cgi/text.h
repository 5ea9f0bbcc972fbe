// Small text helpers shared by the request layer.
#pragma once

#include "platform/ascii.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cgi {

// ASCII case folding: the names the request layer compares are ASCII.
using platform::EqualsIgnoringCase;
using platform::LowerAscii;
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);

// `text` without the blanks (spaces) at both ends.
std::string_view TrimBlanks(std::string_view text);

// Decimal text to a number, blanks around it allowed. ERR_TYPE_MISMATCH for a
// text that is no decimal number (the empty one included), ERR_OVERFLOW for
// one out of the range of the result.
int16_t ToInt16(std::string_view text);
int32_t ToInt32(std::string_view text);

} // namespace cgi

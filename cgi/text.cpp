#include "cgi/text.h"

#include "platform/errors.h"

#include <limits>

namespace cgi {
namespace {

int64_t ToNumber(std::string_view text, int64_t low, int64_t high) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) platform::Raise(platform::ERR_TYPE_MISMATCH);
    int64_t value = 0;
    bool overflow = false;
    for (const char c : text) {
        if (c < '0' || c > '9') platform::Raise(platform::ERR_TYPE_MISMATCH);
        if (!overflow) {
            value = value * 10 + (c - '0');
            overflow = value > high + 1;
        }
    }
    if (negative) value = -value;
    if (overflow || value < low || value > high) platform::Raise(platform::ERR_OVERFLOW);
    return value;
}

} // namespace

std::string LowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = LowerAscii(c);
    return result;
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

int16_t ToInt16(std::string_view text) {
    return static_cast<int16_t>(
        ToNumber(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int32_t ToInt32(std::string_view text) {
    return static_cast<int32_t>(
        ToNumber(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace cgi

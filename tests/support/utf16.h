// Text as an editor that saves UTF-16LE writes it, for tests of such files.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// The UTF-16LE bytes of `text`, after the byte-order mark.
inline std::string Utf16Le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

} // namespace testing_support

#include "accounts/version.h"

#include <cstdint>

namespace accounts {
namespace {
constexpr size_t VersionDigits = 16;
constexpr std::string_view HexDigits = "0123456789abcdef";
} // namespace

std::string AccountVersion(std::string_view sectionText) {
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : sectionText) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    std::string digits(VersionDigits, '0');
    for (size_t n = VersionDigits; n-- > 0; hash >>= 4) digits[n] = HexDigits[hash & 15];
    return digits;
}

bool IsAccountVersion(std::string_view text) {
    return text.size() == VersionDigits && text.find_first_not_of(HexDigits) == std::string_view::npos;
}

} // namespace accounts

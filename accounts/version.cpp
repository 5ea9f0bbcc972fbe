#include "accounts/version.h"

#include <cstdint>

namespace accounts {
namespace {
constexpr size_t VersionDigits = 16;
constexpr std::string_view HexDigits = "0123456789abcdef";

// 64-bit FNV-1a, in VersionDigits lower-case hexadecimal digits.
std::string Fnv1a(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    std::string digits(VersionDigits, '0');
    for (size_t n = VersionDigits; n-- > 0; hash >>= 4) digits[n] = HexDigits[hash & 15];
    return digits;
}

} // namespace

std::string AccountVersion(std::string_view sectionText) { return Fnv1a(sectionText); }

// The whole file's bytes, as the locked write reads them (no UTF-16 text
// converted), so that a preview's version and the one checked under the lock
// are taken of the same bytes.
std::string AccountFileVersion(std::string_view fileBytes) { return Fnv1a(fileBytes); }

bool IsAccountVersion(std::string_view text) {
    return text.size() == VersionDigits && text.find_first_not_of(HexDigits) == std::string_view::npos;
}

} // namespace accounts

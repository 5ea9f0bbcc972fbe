#include "accounts/name_search.h"

#include "platform/ascii.h"

#include <algorithm>

namespace accounts {

NameSearch::NameSearch(std::string_view text) : length_(text.size()), next_((text.size() + 1) * 256, 0) {
    // Row `matched` of the table says where each byte leads after `matched`
    // bytes of the text: one further on the text's next byte (in either case
    // for a letter), and elsewhere where the same byte leads from the longest
    // proper suffix of those bytes that is a prefix of the text (`fallback`,
    // whose row is complete already as it is shorter).
    const auto row = [this](size_t matched) { return next_.begin() + static_cast<std::ptrdiff_t>(matched * 256); };
    size_t fallback = 0;
    for (size_t matched = 0; matched < length_; ++matched) {
        if (matched > 0) {
            std::copy(row(fallback), row(fallback + 1), row(matched));
            fallback = row(fallback)[static_cast<unsigned char>(text[matched])];
        }
        const auto byte = static_cast<unsigned char>(platform::LowerAscii(text[matched]));
        row(matched)[byte] = static_cast<uint32_t>(matched + 1);
        if (byte >= 'a' && byte <= 'z') row(matched)[byte - 'a' + 'A'] = static_cast<uint32_t>(matched + 1);
    }
    // Once the whole text was seen, it stays seen.
    std::fill(row(length_), next_.end(), static_cast<uint32_t>(length_));
}

bool NameSearch::Holds(std::string_view name) const {
    if (name.size() < length_) return false;
    size_t matched = 0;
    for (const char c : name) matched = next_[matched * 256 + static_cast<unsigned char>(c)];
    return matched == length_;
}

} // namespace accounts

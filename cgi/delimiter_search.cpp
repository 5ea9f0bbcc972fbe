/*
 * Two scalar ways to find the needle. One scans position by position and checks the first and last
 * characters before the middle. The other is a Boyer-Moore fallback built on first use, which
 * every scan switches to once TooMuchWork says comparing has cost too much.
 */
#include "cgi/delimiter_search.h"

#include <cstring>

namespace cgi {

DelimiterSearch::DelimiterSearch(std::string_view needle) : needle_(needle) {}

size_t DelimiterSearch::FindByBoyerMoore(std::string_view text, size_t from) const {
    // Built only when a scan gives up, so most searches never pay for its tables; it refers to
    // needle_, which this object owns.
    if (!searcher_) searcher_.emplace(needle_.cbegin(), needle_.cend());
    const auto found = (*searcher_)(text.begin() + static_cast<std::ptrdiff_t>(from), text.end()).first;
    return found == text.end() ? std::string_view::npos : static_cast<size_t>(found - text.begin());
}

size_t DelimiterSearch::FindOneByOne(std::string_view text, size_t from) const {
    const size_t m = needle_.size();
    if (text.size() < m) return std::string_view::npos;
    const char* t = text.data();
    const char* needle = needle_.data();
    const size_t lastStart = text.size() - m;
    size_t work = 0;
    for (size_t i = from; i <= lastStart; ++i) {
        if (t[i] != needle[0] || t[i + m - 1] != needle[m - 1]) continue;
        // Both ends already match and the needle has at least two characters, so only the m - 2
        // middle characters are compared.
        if (std::memcmp(t + i + 1, needle + 1, m - 2) == 0) return i;
        work += m;
        if (TooMuchWork(work, i - from)) return FindByBoyerMoore(text, i + 1);
    }
    return std::string_view::npos;
}

} // namespace cgi

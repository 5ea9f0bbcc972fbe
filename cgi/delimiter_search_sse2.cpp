// DelimiterSearch::Find for x86-64, whose every processor has SSE2: 32
// positions a step.
#include "cgi/delimiter_search.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace cgi {

size_t DelimiterSearch::Find(std::string_view text) const {
    const size_t m = needle_.size();
    if (text.size() < m) return std::string_view::npos;
    const char* t = text.data();
    const char* needle = needle_.data();
    const size_t lastStart = text.size() - m;
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    const auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // Bit k set: position at + k starts and ends as the needle does.
    const auto candidates16 = [&](size_t at) {
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(load(t + at), first), _mm_cmpeq_epi8(load(t + at + m - 1), last));
        return static_cast<uint32_t>(_mm_movemask_epi8(both));
    };
    size_t work = 0;
    size_t i = 0;
    // The farthest load of a step ends at t + i + m + 30, so a step runs only while that lies
    // inside the text. With 100 characters and a 10-character needle, lastStart is 90: steps run
    // at i = 0 and 32, and positions 64 to 90 are left to FindOneByOne.
    for (; i + 32 <= lastStart + 1; i += 32) {
        uint32_t candidates = candidates16(i) | (candidates16(i + 16) << 16);
        if (candidates == 0) continue;
        do {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(candidates));
            if (std::memcmp(t + at + 1, needle + 1, m - 2) == 0) return at;
            work += m;
            // Clears the lowest set bit, so candidates are tried in increasing position and the
            // first whole match returned is the first occurrence.
            candidates &= candidates - 1;
        } while (candidates != 0);
        if (TooMuchWork(work, i)) return FindByBoyerMoore(text, i + 32);
    }
    return FindOneByOne(text, i);
}

} // namespace cgi

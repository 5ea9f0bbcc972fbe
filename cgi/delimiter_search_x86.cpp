// DelimiterSearch::Find for x86-64: 64 positions a step with AVX2 on the
// processors that have it, chosen once, or 32 a step with SSE2, which every
// x86-64 processor has.
#include "cgi/delimiter_search.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace cgi {

size_t DelimiterSearch::Find(std::string_view text) const {
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    return wide ? FindWide(text) : FindNarrow(text);
}

size_t DelimiterSearch::FindNarrow(std::string_view text) const {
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
    for (; i + 32 <= lastStart + 1; i += 32) {
        uint32_t candidates = candidates16(i) | (candidates16(i + 16) << 16);
        if (candidates == 0) continue;
        do {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(candidates));
            if (std::memcmp(t + at + 1, needle + 1, m - 2) == 0) return at;
            work += m;
            candidates &= candidates - 1;
        } while (candidates != 0);
        if (TooMuchWork(work, i)) return FindByBoyerMoore(text, i + 32);
    }
    return FindOneByOne(text, i);
}

// The same loop as FindNarrow's, twice as wide; compiled for AVX2 alone, and
// only called where the processor has it.
__attribute__((target("avx2"))) size_t DelimiterSearch::FindWide(std::string_view text) const {
    const size_t m = needle_.size();
    if (text.size() < m) return std::string_view::npos;
    const char* t = text.data();
    const char* needle = needle_.data();
    const size_t lastStart = text.size() - m;
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[m - 1]);
    size_t work = 0;
    size_t i = 0;
    for (; i + 64 <= lastStart + 1; i += 64) {
        // Bit k set: position i + k starts and ends as the needle does.
        const char* at = t + i;
        const __m256i starts0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i starts1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
        const __m256i ends0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + m - 1));
        const __m256i ends1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + m - 1 + 32));
        const auto low = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(starts0, first), _mm256_cmpeq_epi8(ends0, last))));
        const auto high = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(starts1, first), _mm256_cmpeq_epi8(ends1, last))));
        uint64_t candidates = (uint64_t{high} << 32) | low;
        if (candidates == 0) continue;
        do {
            const size_t found = i + static_cast<size_t>(__builtin_ctzll(candidates));
            if (std::memcmp(t + found + 1, needle + 1, m - 2) == 0) return found;
            work += m;
            candidates &= candidates - 1;
        } while (candidates != 0);
        if (TooMuchWork(work, i)) return FindByBoyerMoore(text, i + 64);
    }
    return FindOneByOne(text, i);
}

} // namespace cgi

// Finding the multipart delimiter in a body at memory speed.
//
// Find answers what std::string_view::find would, the offset of the first
// occurrence, for any data; what differs between builds is only how fast.
// Positions whose first and last characters both match the delimiter's are
// picked out many at a time (on x86-64, cgi/delimiter_search_x86.cpp, with
// AVX2 where the processor has it and SSE2 where not; one at a time
// elsewhere) and only they are compared whole, so data of any
// kind, random or made of CR LF pairs and near-delimiters, goes by quickly.
// Should the candidates ever cost more comparing than twice the text passed
// (data built against a delimiter that repeats its own characters), the rest
// is left to Boyer-Moore, so the time stays linear in the text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cgi {

class DelimiterSearch {
public:
    // `needle` is copied; it has two characters or more.
    explicit DelimiterSearch(std::string_view needle);
    DelimiterSearch(const DelimiterSearch&) = delete;
    DelimiterSearch& operator=(const DelimiterSearch&) = delete;

    std::string_view Needle() const { return needle_; }

    // The offset of the first occurrence of the needle in `text`; npos when there is none.
    size_t Find(std::string_view text) const;

    // As Find, one position at a time from `from` on: what Find does on a
    // build without a faster way, and what it must agree with.
    size_t FindOneByOne(std::string_view text, size_t from = 0) const;

    // As Find, in the steps every processor of the build's kind can take
    // (SSE2's on x86-64): what Find does on a processor without wider ones.
    size_t FindNarrow(std::string_view text) const;

private:
    // As Find, in the steps of AVX2: what Find does on an x86-64 processor
    // that has it (defined on x86-64 builds only).
    size_t FindWide(std::string_view text) const;
    // Boyer-Moore over `text` from `from` on.
    size_t FindByBoyerMoore(std::string_view text, size_t from) const;
    // True when `work` comparisons for `passed` characters of text are too many.
    static bool TooMuchWork(size_t work, size_t passed) { return work > 2 * passed + 65536; }

    std::string needle_;
    // Made when first needed; it refers to needle_.
    mutable std::optional<std::boyer_moore_searcher<std::string::const_iterator>> searcher_;
};

} // namespace cgi

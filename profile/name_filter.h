// Which names may have come before, in a fixed number of bits (a Bloom
// filter over the names folded as the file compares them): "no" is certain,
// "maybe" is not, and a caller that must know checks the maybes again.
#pragma once

#include "platform/ascii.h"
#include "profile/grammar.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

class NameFilter {
public:
    // About `wanted` bits (a power of two from 4096 up to `most`); four of
    // them are set for each name.
    NameFilter(uint64_t wanted, uint64_t most)
        : bits_(std::clamp<uint64_t>(std::bit_ceil(std::max<uint64_t>(wanted, 1)), uint64_t{1} << 12, most)) {
        words_.assign(static_cast<size_t>(bits_ / 64), 0);
    }

    // Sets the name's bits; true when they were all set already.
    bool SeenBefore(std::string_view name) {
        const uint64_t hash = FoldedHash(name);
        const uint64_t step = (hash >> 32) | 1;
        bool all = true;
        for (uint64_t probe = 0; probe < 4; ++probe) {
            const uint64_t bit = (hash + probe * step) & (bits_ - 1);
            uint64_t& word = words_[static_cast<size_t>(bit / 64)];
            const uint64_t mask = uint64_t{1} << (bit % 64);
            all = all && (word & mask) != 0;
            word |= mask;
        }
        return all;
    }

private:
    uint64_t bits_;
    std::vector<uint64_t> words_;
};

// `name` with the letters A to Z in lower case, as names are compared.
inline std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = platform::LowerAscii(c);
    return folded;
}

} // namespace profile

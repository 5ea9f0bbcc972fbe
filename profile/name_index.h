// An index of numbered names compared without regard to the case of A-Z: the
// first number given each name, found by the name's FoldedHash. The names
// themselves stay with the caller, who tells the index a number's name.
#pragma once

#include "platform/ascii.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace profile {

class NameIndex {
public:
    // Makes room for `count` names, so that adding them moves nothing again.
    // `nameOf(number)` and `hashOf(number)` give a name in already and its hash.
    template <class NameOf, class HashOf>
    void Reserve(size_t count, const NameOf& nameOf, const HashOf& hashOf) {
        if (count * 2 > slots_.size()) Rebuild(std::bit_ceil(std::max<size_t>(count * 2, 16)), nameOf, hashOf);
    }

    // The number of the name equal to `name`, when there is one.
    template <class NameOf>
    std::optional<uint32_t> Find(std::string_view name, uint64_t hash, const NameOf& nameOf) const {
        if (slots_.empty()) return std::nullopt;
        for (size_t slot = Home(hash);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot] == 0) return std::nullopt;
            if (platform::EqualsIgnoringCase(nameOf(slots_[slot] - 1), name)) return slots_[slot] - 1;
        }
    }

    // Gives `name` the number `number` unless a name equal to it has one; true when it was given.
    template <class NameOf, class HashOf>
    bool Add(std::string_view name, uint64_t hash, uint32_t number, const NameOf& nameOf, const HashOf& hashOf) {
        if ((count_ + 1) * 2 > slots_.size()) Rebuild(std::max<size_t>(16, slots_.size() * 2), nameOf, hashOf);
        for (size_t slot = Home(hash);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot] == 0) {
                slots_[slot] = number + 1;
                ++count_;
                return true;
            }
            if (platform::EqualsIgnoringCase(nameOf(slots_[slot] - 1), name)) return false;
        }
    }

private:
    // The high bits of the product, which every bit of the hash reaches.
    size_t Home(uint64_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ULL) >> shift_); }

    template <class NameOf, class HashOf>
    void Rebuild(size_t slots, const NameOf&, const HashOf& hashOf) {
        std::vector<uint32_t> old = std::move(slots_);
        slots_.assign(slots, 0);
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
        // Every number in already is the first of its name: each goes to its own slot.
        for (const uint32_t held : old) {
            if (held == 0) continue;
            size_t slot = Home(hashOf(held - 1));
            while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = held;
        }
    }

    std::vector<uint32_t> slots_; // a name's number + 1, 0 when free
    size_t count_ = 0;
    unsigned shift_ = 64;
};

} // namespace profile

// The search of account names: which names hold a text, the letters A to Z
// compared without regard to case and every other byte as it is, as the
// account file compares names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace accounts {

// Which names hold a text. A name costs one step a byte, whatever the text
// (an automaton of the text's prefixes, the Knuth-Morris-Pratt search's
// fallbacks worked out for every byte ahead), so that no text makes a search
// of the whole file cost more than reading its names. It takes 1 KiB for
// each byte of the text: a caller refuses a text longer than a name may be
// (LongestAccountName) before it makes one.
class NameSearch {
public:
    explicit NameSearch(std::string_view text);

    // True when `name` holds the text (always for the empty text).
    bool Holds(std::string_view name) const;

private:
    size_t length_; // of the text
    // next_[matched * 256 + byte]: how many bytes of the text end at `byte`
    // when `matched` of them ended before it; length_ once all have, ever after.
    std::vector<uint32_t> next_;
};

} // namespace accounts

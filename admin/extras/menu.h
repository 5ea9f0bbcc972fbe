// The menu of the extras: a search box (find=, names holding the text without
// regard to ASCII case), the number of accounts, and the accounts sorted by
// name without regard to ASCII case, AccountsPerPage at a time with links to
// the previous and next pages (page=, from 1). A search text longer than a
// name may be (LongestAccountName) is refused: the menu says so and lists
// nothing.
#pragma once

#include "profile/section_names.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace admin {

inline constexpr size_t AccountsPerPage = 500;

void SendAccountMenu();

// The order of the menu: names compared with the ASCII letters folded to lower
// case, names that differ only in case by their bytes.
bool ListedBefore(std::string_view a, std::string_view b);

// The menu's search: which names hold a text, the letters A to Z compared
// without regard to case and every other byte as it is. A name costs one step
// a byte, whatever the text: the search is an automaton of the text's
// prefixes (the Knuth-Morris-Pratt search, its fallbacks worked out for every
// byte ahead), so no text makes a search of the whole file cost more than
// reading its names. The automaton has 256 entries for each byte of the text
// and one more: the menu refuses a text longer than a name may be before it
// makes one.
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

// The names on page `page` (from 1; any page past the last gives the last
// page) of the names `listed` (numbers of `names`), in menu order; reorders
// `listed`. `first` is set to the position (from 0) of the page's first name.
std::vector<std::string_view> PageOfNames(const profile::SectionNames& names, std::vector<uint32_t>& listed,
                                          size_t page, size_t& first);

} // namespace admin

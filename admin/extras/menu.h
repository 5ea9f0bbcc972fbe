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

// The names on page `page` (from 1; any page past the last gives the last
// page) of the names `listed` (numbers of `names`), in menu order; reorders
// `listed`. `first` is set to the position (from 0) of the page's first name.
std::vector<std::string_view> PageOfNames(const profile::SectionNames& names, std::vector<uint32_t>& listed,
                                          size_t page, size_t& first);

} // namespace admin

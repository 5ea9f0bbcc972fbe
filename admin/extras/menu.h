// The menu of the extras: a search box (find=, names holding the text without
// regard to ASCII case), a filter (show=all, enabled or disabled) and a page
// size (size=, one of MenuPageSizes), the number of accounts, and a table of
// the accounts sorted by name without regard to ASCII case (accounts/
// account_listing.h), one page (page=, from 1) at a time, with links to the
// first, previous, nearby, next and last pages. Each row links the account's
// edit form, carrying the menu's state, and has a box to tick for a change of
// many accounts at once (admin/extras/bulk.h). A search text longer than a
// name may be (LongestAccountName) is refused: the menu says so and lists
// nothing.
#pragma once

#include "accounts/account_listing.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace admin {

inline constexpr std::array<size_t, 4> MenuPageSizes{50, 100, 200, 500};
inline constexpr size_t DefaultMenuPageSize = 500;

void SendAccountMenu();

// The menu state of the request, read as the menu reads it: an unknown
// show= is "all", an unknown size= the default, a page= that is no number of
// at most nine digits page 1.
struct MenuState {
    std::string Find; // as the account file holds text
    accounts::EnableFilter Show = accounts::EnableFilter::All;
    size_t Page = 1;
    size_t Size = DefaultMenuPageSize;
};
MenuState RequestedMenuState();

// show='s value for a filter ("all", "enabled", "disabled").
std::string_view FilterName(accounts::EnableFilter filter);

} // namespace admin

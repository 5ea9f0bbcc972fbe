// Changes of many accounts at once, from the menu: the accounts ticked on
// its page (fields Account1, Account2, ...), or all that its search and
// filter list (Scope=all), at most BulkMost; enabled, disabled, deleted, or
// one key (Key, any of AccountKeys but Password) set to Value (Operation).
//   Action=bulk-preview  the confirmation: the accounts it will change, in
//                        menu order, each with its version; writes nothing
//   Action=bulk          the change, posted by the confirmation: one
//                        replacement of the account file, one backup, one
//                        audit line an account changed; an account changed or
//                        deleted since the confirmation was made is not
//                        changed (409, the page says which), the others are
// A mistake (nothing ticked, too many listed, an unknown key, a value too
// long or holding a line break) gets a page saying so, status 400, and
// nothing is written.
#pragma once

#include <cstddef>
#include <string_view>

namespace admin {

inline constexpr size_t BulkMost = 500;
// The field of the account on row N of the menu (and of the confirmation): this and N.
inline constexpr std::string_view BulkAccountPrefix = "Account";
// The confirmation's version of the account of Account<N>: this and N.
inline constexpr std::string_view BulkVersionPrefix = "Version";

// The menu's choice of a change (which accounts, what to do), `listed` the
// number of accounts the menu lists.
void SendBulkChoice(size_t listed);

void PreviewBulkChange();
void ApplyBulkChange();

} // namespace admin

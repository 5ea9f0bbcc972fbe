// The accounts of the account file as the extras' menu lists them: those
// whose name holds a text and that are enabled or disabled as asked, sorted
// by name (accounts/listed_order.h), one page of them with their keys. The
// file is walked a few times in blocks, never held: memory is eight bytes an
// account listed, a bit an account and about a page of names, so that a
// million accounts fit in a few MiB.
#pragma once

#include "accounts/account.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace accounts {

enum class EnableFilter { All, Enabled, Disabled };

// Whether an account whose Enable holds `enable` (as the profile read gives
// it) is listed by `filter`. An empty or missing Enable is YES, as the edit
// form shows it (AccountKeys' EditDefault); NO in any case of letters is
// disabled, every other value enabled.
bool PassesFilter(EnableFilter filter, std::string_view enable);

struct ListingRequest {
    std::string_view Find; // names holding it (accounts/name_search.h); at most LongestAccountName long
    EnableFilter Show = EnableFilter::All;
    size_t Page = 1;       // from 1; a page past the last is the last
    size_t PageSize = 500; // at least 1
};

struct AccountListing {
    size_t Accounts = 0; // every account of the file
    size_t Listed = 0;   // those the search and the filter list
    size_t Page = 1;     // the page shown
    size_t First = 0;    // the position of its first account among the listed, from 0
    std::vector<Account> Shown; // the page's accounts, in menu order
};

// The page asked for. Each account counts at its first section (as every
// read and write finds it); sections "USER=" with no name are no account.
// Raises ERR_FILE_NOT_FOUND when there is no account file.
AccountListing ListAccounts(const ListingRequest& request);

// Calls `visit` with each account of the file whose name is one of `names`
// (compared as the file compares names), at its first section, in file
// order: one walk of the file, whatever the number of names.
void ForEachNamedAccount(const std::vector<std::string>& names, const std::function<void(const Account&)>& visit);

} // namespace accounts

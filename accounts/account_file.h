// The FTP server's account file: accounts as sections "USER=" & name, a
// key's value through the profile read, and the file read line by line as
// the specified pages read it (the menu's listing and the edit form's test
// that an account exists).
#pragma once

#include "accounts/installation.h"

#include <functional>
#include <string>
#include <string_view>

namespace accounts {

// "USER=" & name, the section of an account.
std::string AccountSection(std::string_view name);

// True when a section name is that of an account: it starts with "USER=" in
// any case of letters, as the account file compares names.
bool IsAccountSection(std::string_view sectionName);

// The account's name in an account's section name: what follows "USER=".
std::string_view AccountNameOf(std::string_view sectionName);

// One key through the profile read, whole; "" when the file, section or key is missing.
std::string ReadProfileValue(std::string_view section, std::string_view key, std::string_view file);

// Calls `visit` with the name of every account of the account file, in file
// order, as the lines "[USER=" name "]" give it. Raises the file-not-found
// failure when there is no account file, and the invalid-argument failure at
// a header line with nothing but blanks after "[USER=" (after visiting the
// names before it).
void ListAccounts(const std::function<void(std::string_view)>& visit);

// True when a line of the account file is exactly "[USER=" & the name without its outer blanks & "]".
bool AccountExists(std::string_view name);

} // namespace accounts

// Accounts as JSON (RFC 8259), for scripts. JSON text is UTF-8: the account
// file's bytes are converted to it and back, whatever --encoding says.
#pragma once

#include "accounts/account.h"
#include "accounts/import.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli::json {

// {"UserName": ..., "Enable": ..., ...} with every key (Password only when
// `withPassword`), the values as the profile read gives them.
std::string AccountObject(const accounts::Account& account, bool withPassword);

// ["name", ...]
std::string NameArray(const std::vector<std::string>& names);

// The table a JSON text holds: an array of objects, each with "UserName"
// and any of the keys, their values strings. Raises a Failure
// (ERR_INVALID_ARGUMENT) saying what is wrong, or which character the code
// page cannot hold.
accounts::ImportTable TableFromJson(std::string_view text);

} // namespace cli::json

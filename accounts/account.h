// Accounts as the account file holds them: one read by its name, or every
// one in file order with the file read in blocks.
#pragma once

#include "accounts/keys.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace accounts {

struct Account {
    std::string Name; // as the file spells it
    // Each key of AccountKeys as the profile read gives it ("" for a key the
    // account lacks, or whose line has no "=").
    std::array<std::string, AccountKeys.size()> Values;
    std::string Version; // of its section (accounts/version.h); "" from ForEachAccount
};

// The account a section's bytes (its header line to the next header) hold.
Account AccountOfSection(std::string_view name, std::string_view text);

// The account `name` (compared as the file compares names), at its first
// section; nullopt when there is none or no account file.
std::optional<Account> ReadAccount(std::string_view name);

// Calls `visit` with every account of the account file (sections "USER="
// and a name), each at its first section, in file order; stops when it
// answers false. Their Version is left empty: a listing or export needs none,
// and it would cost a hash of every byte. The file is read in blocks, never held. Raises
// ERR_FILE_NOT_FOUND when there is no account file.
void ForEachAccount(const std::function<bool(const Account&)>& visit);

// Calls `visit` with the name of every account, as ForEachAccount finds them,
// without reading their keys.
void ForEachAccountName(const std::function<bool(std::string_view name)>& visit);

} // namespace accounts

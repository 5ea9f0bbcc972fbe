// The CSV of an export (accounts/csv.h), the table an import takes back: a
// header record naming UserName and every key of AccountKeys in their order
// (Password only when the stored hashes are asked for), then a record per
// account with its name and values as the account file stores them.
#pragma once

#include "accounts/account.h"

#include <string>

namespace accounts {

void AppendExportHeader(std::string& out, bool withPasswords);
void AppendExportRecord(std::string& out, const Account& account, bool withPasswords);

} // namespace accounts

// The update: writes a submitted account form into the account file.
#pragma once

#include "admin/account_keys.h"

#include <array>
#include <string>

namespace admin {

// The 27 values of a submitted form: the account name (without the blanks at
// its ends) and one value per key of AccountKeys.
struct AccountRecord {
    std::string UserName;
    std::array<std::string, AccountKeys.size()> Values;
};

// Handles every request that is not a GET: refuses a cross-site post and
// input that would change the account file's structure, has a new password
// encrypted, writes the account's keys in one step and confirms.
void UpdateAccount();

AccountRecord FetchAccountRecord();

// Raises a Failure (and so ends the run with the error page, nothing written)
// for a record whose name is empty, holds "]" or a control character, begins
// or ends with a no-break space or is longer than LongestAccountName, or one
// of whose values holds a line break or a NUL character or is longer than
// LongestValue (account_checks.h).
void RefuseUnsafeRecord(const AccountRecord& record);

// Writes the keys of `record` into its section, Enable first, Password (only
// when `encryptedPassword` is not empty) next, then the others in table order,
// all under one lock and one replacement of the account file.
void WriteAccount(const AccountRecord& record, const std::string& encryptedPassword);

void SendConfirmation();

} // namespace admin

// The update: writes a submitted account form into the account file.
#pragma once

#include "accounts/rules.h"

#include <string>

namespace admin {

using accounts::AccountRecord;

// Handles every request that is not a GET: refuses a cross-site post and
// input that would change the account file's structure, has a new password
// encrypted, writes the account's keys in one step and confirms.
void UpdateAccount();

AccountRecord FetchAccountRecord();

// Raises a Failure (and so ends the run with the error page, nothing written)
// for a record whose name is empty, holds "]" or a control character, begins
// or ends with a no-break space or is longer than LongestAccountName, or one
// of whose values holds a line break or a NUL character or is longer than
// LongestValue (accounts/rules.h).
void RefuseUnsafeRecord(const AccountRecord& record);

// Writes the keys of `record` into its section, Enable first, Password (only
// when `encryptedPassword` is not empty) next, then the others in table order,
// all under one lock and one replacement of the account file.
void WriteAccount(const AccountRecord& record, const std::string& encryptedPassword);

void SendConfirmation();

} // namespace admin

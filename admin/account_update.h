// The update: writes a submitted account form into the account file.
#pragma once

#include "admin/account_keys.h"

#include <array>
#include <string>

namespace admin {

// The 27 values of a submitted form: the account name and one value per key of AccountKeys.
struct AccountRecord {
    std::string UserName;
    std::array<std::string, AccountKeys.size()> Values;
};

// Handles every request that is not a GET: refuses a cross-site post and
// input that would change the account file's structure, has a new password
// encrypted, writes the account's keys in one step and confirms.
void UpdateAccount();

AccountRecord FetchAccountRecord();

// Raise a Failure (and so end the run with the error page, nothing written)
// for a post made from another site, and for a record whose name is empty,
// blank or holds "]", or whose values hold a line break or a NUL character.
void RefuseCrossSitePost();
void RefuseUnsafeRecord(const AccountRecord& record);

// Writes the keys of `record` into its section, Enable first, Password (only
// when `encryptedPassword` is not empty) next, then the others in table order,
// all under one lock and one replacement of the account file.
void WriteAccount(const AccountRecord& record, const std::string& encryptedPassword);

void SendConfirmation();

} // namespace admin

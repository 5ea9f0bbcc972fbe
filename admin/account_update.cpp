#include "admin/account_update.h"

#include "admin/account_file.h"
#include "admin/page_addresses.h"
#include "admin/page_frame.h"
#include "admin/password_exchange.h"
#include "admin/post_origin.h"
#include "cgi/form_fields.h"
#include "cgi/output.h"
#include "platform/errors.h"
#include "platform/password_hash.h"
#include "platform/profile.h"
#include "platform/profile_document.h"

namespace admin {
namespace {

[[noreturn]] void Refuse(int32_t number, std::string text) { throw platform::Failure(number, std::move(text)); }

bool HoldsLineBreakOrNul(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

AccountRecord FetchAccountRecord() {
    AccountRecord record;
    // The account file's readers strip these blanks from the ends of a
    // section name: a name stored with them would be another account's, or
    // one that no link finds.
    record.UserName = platform::ini::StripBlanks(cgi::GetSmallField("username"));
    for (size_t k = 0; k < AccountKeys.size(); ++k) record.Values[k] = cgi::GetSmallField(AccountKeys[k].Name);
    return record;
}

void RefuseUnsafeRecord(const AccountRecord& record) {
    if (record.UserName.empty() || record.UserName.find(']') != std::string::npos ||
        HoldsLineBreakOrNul(record.UserName))
        Refuse(platform::ERR_INVALID_ARGUMENT,
               "The account name is empty, only blanks, or holds \"]\", a line break or a NUL character; "
               "the account file was not changed");
    if (record.UserName.size() > LongestAccountName)
        Refuse(platform::ERR_INVALID_ARGUMENT, "The account name is longer than " +
                                                   std::to_string(LongestAccountName) +
                                                   " characters; the account file was not changed");
    for (size_t k = 0; k < AccountKeys.size(); ++k) {
        const std::string key(AccountKeys[k].Name);
        if (HoldsLineBreakOrNul(record.Values[k]))
            Refuse(platform::ERR_INVALID_ARGUMENT,
                   "The value of " + key + " holds a line break or a NUL character; the account file was not changed");
        if (record.Values[k].size() > LongestValue)
            Refuse(platform::ERR_INVALID_ARGUMENT, "The value of " + key + " is longer than " +
                                                       std::to_string(LongestValue) +
                                                       " characters; the account file was not changed");
    }
    // libcrypt hashes no longer passphrase, so the password program would
    // refuse it and the update would only fail after the whole wait.
    const size_t longestPassword = platform::LongestPassword();
    if (record.Values[PasswordKey].size() > longestPassword)
        Refuse(platform::ERR_INVALID_ARGUMENT, "The password is longer than " + std::to_string(longestPassword) +
                                                   " characters; the account file was not changed");
}

void WriteAccount(const AccountRecord& record, const std::string& encryptedPassword) {
    platform::ProfileKeys keys;
    keys.reserve(AccountKeys.size());
    keys.emplace_back(AccountKeys[EnableKey].Name, record.Values[EnableKey]);
    if (!encryptedPassword.empty()) keys.emplace_back(AccountKeys[PasswordKey].Name, encryptedPassword);
    for (size_t k = EnableKey + 1; k < AccountKeys.size(); ++k)
        keys.emplace_back(AccountKeys[k].Name, record.Values[k]);
    platform::WriteProfileKeys(AccountSection(record.UserName), keys, AccountFile());
}

void SendConfirmation() {
    SendPageHeader("Account info Recorded");
    cgi::Send("<h1>Add/Update is complete</h1>");
    cgi::Send("<BR>");
    cgi::Send("<a href=\"" + std::string(ConfirmationMenuAddress) + "\">Click here to return to the Morvane-WWW main menu</A>");
    SendPageFooter();
}

void UpdateAccount() {
    RefuseCrossSitePost();
    const AccountRecord record = FetchAccountRecord();
    RefuseUnsafeRecord(record);
    {
        PasswordExchange exchange; // stale exchange files go first, and again when the block is left
        const std::string& password = record.Values[PasswordKey];
        const std::string encrypted = password.empty() ? std::string() : exchange.Encrypt(password);
        WriteAccount(record, encrypted);
        RemoveExchangeFiles();
    }
    SendConfirmation();
}

} // namespace admin

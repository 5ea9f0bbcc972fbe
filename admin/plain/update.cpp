#include "admin/plain/update.h"

#include "accounts/account_file.h"
#include "accounts/change.h"
#include "accounts/installation.h"
#include "accounts/password.h"
#include "accounts/rules.h"
#include "admin/extras/account_form.h"
#include "admin/page_addresses.h"
#include "admin/plain/page_frame.h"
#include "admin/post_origin.h"
#include "cgi/form_fields.h"
#include "cgi/output.h"
#include "platform/errors.h"
#include "platform/password_hash.h"
#include "profile/document.h"
#include "profile/profile.h"

namespace admin {

using namespace accounts;

namespace {

[[noreturn]] void Refuse(int32_t number, std::string text) { throw platform::Failure(number, std::move(text)); }

} // namespace

AccountRecord FetchAccountRecord() {
    AccountRecord record;
    // The account file's readers strip these blanks from the ends of a
    // section name: a name stored with them would be another account's, or
    // one that no link finds.
    record.UserName = profile::StripBlanks(cgi::GetSmallField("username"));
    for (size_t k = 0; k < AccountKeys.size(); ++k) record.Values[k] = cgi::GetSmallField(AccountKeys[k].Name);
    return record;
}

void RefuseUnsafeRecord(const AccountRecord& record) {
    const std::vector<InputMistake> mistakes = FindInputMistakes(record);
    if (mistakes.empty()) return;
    const InputMistake& first = mistakes.front();
    const std::string key(AccountKeys[first.key].Name);
    const std::string unchanged = "; the account file was not changed";
    switch (first.kind) {
    case MistakeKind::NameEmpty:
    case MistakeKind::NameBadCharacter:
        Refuse(platform::ERR_INVALID_ARGUMENT,
               "The account name is empty, only blanks, or holds \"]\", a line break or a NUL character" + unchanged);
    case MistakeKind::NameControlCharacter:
        Refuse(platform::ERR_INVALID_ARGUMENT,
               "The account name holds a control character (such as a TAB), which no link to the account can carry" +
                   unchanged);
    case MistakeKind::NameNoBreakSpace:
        Refuse(platform::ERR_INVALID_ARGUMENT,
               "The account name begins or ends with a no-break space, which the FTP server may take for a blank" +
                   unchanged);
    case MistakeKind::NameTooLong:
        Refuse(platform::ERR_INVALID_ARGUMENT,
               "The account name is longer than " + std::to_string(LongestAccountName) + " characters" + unchanged);
    case MistakeKind::ValueBreaksLine:
        Refuse(platform::ERR_INVALID_ARGUMENT, "The value of " + key + " holds a line break or a NUL character" + unchanged);
    case MistakeKind::ValueTooLong:
        Refuse(platform::ERR_INVALID_ARGUMENT,
               "The value of " + key + " is longer than " + std::to_string(LongestValue) + " characters" + unchanged);
    case MistakeKind::PasswordTooLong:
        Refuse(platform::ERR_INVALID_ARGUMENT,
               "The password is longer than " + std::to_string(platform::LongestPassword()) + " characters" + unchanged);
    }
}

void WriteAccount(const AccountRecord& record, const std::string& encryptedPassword) {
    profile::ProfileKeys keys;
    keys.reserve(AccountKeys.size());
    for (const size_t k : KeyWriteOrder) {
        if (k != PasswordKey) keys.emplace_back(AccountKeys[k].Name, record.Values[k]);
        else if (!encryptedPassword.empty()) keys.emplace_back(AccountKeys[k].Name, encryptedPassword);
    }
    if (!CurrentInstallation().Extras) {
        profile::WriteProfileKeys(AccountSection(record.UserName), keys, AccountFile());
        return;
    }
    // With the extras, a post without their Action field (a script's) is still
    // backed up and recorded, as an add or an edit by what the file holds.
    CommitAccountChange(record.UserName, [&](const profile::Document* current) {
        const profile::Section* section = FindAccountSection(current, record.UserName);
        return AccountChange{section == nullptr ? "add" : "edit",
                             section == nullptr ? record.UserName : std::string(AccountNameOf(section->name)),
                             KeysChangedBy(current, section, keys),
                             {AccountSection(record.UserName), keys, false}};
    });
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

#include "admin/account_update.h"

#include "admin/account_file.h"
#include "admin/page_addresses.h"
#include "admin/page_frame.h"
#include "admin/password_exchange.h"
#include "cgi/form_fields.h"
#include "cgi/output.h"
#include "cgi/request.h"
#include "cgi/text.h"
#include "platform/errors.h"
#include "platform/password_hash.h"
#include "platform/profile.h"

namespace admin {
namespace {

[[noreturn]] void Refuse(int32_t number, std::string text) { throw platform::Failure(number, std::move(text)); }

// Blanks as the account file's readers strip them from the ends of a section name.
bool OnlyBlanks(std::string_view text) { return text.find_first_not_of(" \t\v\f\x1a") == std::string_view::npos; }

bool HoldsLineBreakOrNul(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// "host:port" in lower case, with the scheme's default port filled in when none is given.
std::string WithPort(std::string_view authority, std::string_view scheme) {
    std::string result = cgi::LowerCase(authority);
    const size_t bracket = result.rfind(']'); // an IPv6 literal holds colons of its own
    const size_t colon = result.rfind(':');
    const bool hasPort = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
    if (!hasPort) result += scheme == "https" ? ":443" : ":80";
    return result;
}

// True when the origin "scheme://host[:port]" names the host of HTTP_HOST.
bool SameHost(std::string_view origin, std::string_view host) {
    const size_t separator = origin.find("://");
    if (separator == std::string_view::npos || host.empty()) return false;
    const std::string scheme = cgi::LowerCase(origin.substr(0, separator));
    std::string_view authority = origin.substr(separator + 3);
    if (authority.ends_with('/')) authority.remove_suffix(1);
    return WithPort(authority, scheme) == WithPort(host, scheme);
}

} // namespace

void RefuseCrossSitePost() {
    const std::string origin = cgi::FindExtraHeader("HTTP_ORIGIN");
    const std::string fetchSite = cgi::FindExtraHeader("HTTP_SEC_FETCH_SITE");
    if (cgi::LowerCase(fetchSite) == "cross-site" ||
        (!origin.empty() && !SameHost(origin, cgi::FindExtraHeader("HTTP_HOST"))))
        Refuse(platform::ERR_PERMISSION_DENIED,
               "The form was posted from another web site; the account file was not changed");
}

AccountRecord FetchAccountRecord() {
    AccountRecord record;
    record.UserName = cgi::GetSmallField("username");
    for (size_t k = 0; k < AccountKeys.size(); ++k) record.Values[k] = cgi::GetSmallField(AccountKeys[k].Name);
    return record;
}

void RefuseUnsafeRecord(const AccountRecord& record) {
    if (OnlyBlanks(record.UserName) || record.UserName.find(']') != std::string::npos ||
        HoldsLineBreakOrNul(record.UserName))
        Refuse(platform::ERR_INVALID_ARGUMENT,
               "The account name is empty, only blanks, or holds \"]\", a line break or a NUL character; "
               "the account file was not changed");
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        if (HoldsLineBreakOrNul(record.Values[k]))
            Refuse(platform::ERR_INVALID_ARGUMENT,
                   "The value of " + std::string(AccountKeys[k].Name) +
                       " holds a line break or a NUL character; the account file was not changed");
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

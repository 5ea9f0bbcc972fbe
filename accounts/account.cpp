#include "accounts/account.h"

#include "accounts/account_file.h"
#include "accounts/installation.h"
#include "accounts/version.h"
#include "platform/ascii.h"
#include "profile/grammar.h"
#include "profile/profile.h"

namespace accounts {
namespace {

// The number of the key of AccountKeys named `key` (compared as the file
// compares keys); nullopt for any other key. Every key line of every account
// of a listing comes here, so the keys are told apart by their length and
// first letter before any is compared whole.
std::optional<size_t> KeyNumber(std::string_view key) {
    if (key.empty()) return std::nullopt;
    const char first = platform::LowerAscii(key.front());
    for (size_t k = 0; k < AccountKeys.size(); ++k) {
        const std::string_view name = AccountKeys[k].Name;
        if (name.size() == key.size() && platform::LowerAscii(name.front()) == first &&
            platform::EqualsIgnoringCase(name, key))
            return k;
    }
    return std::nullopt;
}

// The account a section holds, without its version.
Account KeysOfSection(std::string_view name, std::string_view text) {
    Account account;
    account.Name = std::string(AccountNameOf(name));
    // The lines after the header, the first line of each key counting, as a read finds it.
    std::array<bool, AccountKeys.size()> met{};
    size_t pos = profile::AfterLineBreak(text.data(), profile::LineEnd(text.data(), 0, text.size()), text.size());
    while (pos < text.size()) {
        const size_t end = profile::LineEnd(text.data(), pos, text.size());
        const profile::BodyLine line = profile::ReadBodyLine(text.substr(pos, end - pos), pos);
        if (line.key) {
            if (const std::optional<size_t> k = KeyNumber(line.key->key); k && !met[*k]) {
                met[*k] = true;
                if (line.key->hasEquals) account.Values[*k] = std::string(profile::Unquote(line.key->value));
            }
        }
        pos = profile::AfterLineBreak(text.data(), end, text.size());
    }
    return account;
}

} // namespace

Account AccountOfSection(std::string_view name, std::string_view text) {
    Account account = KeysOfSection(name, text);
    account.Version = AccountVersion(text);
    return account;
}

std::optional<Account> ReadAccount(std::string_view name) {
    const std::optional<profile::ProfileSectionCopy> section = profile::GetProfileSection(AccountSection(name), AccountFile());
    if (!section) return std::nullopt;
    return AccountOfSection(section->name, section->text);
}

void ForEachAccount(const std::function<bool(const Account&)>& visit) {
    profile::ForEachProfileSection(AccountFile(), [&](std::string_view name, std::string_view text) {
        if (!IsAccountSection(name) || AccountNameOf(name).empty()) return true;
        return visit(KeysOfSection(name, text));
    });
}

void ForEachAccountName(const std::function<bool(std::string_view name)>& visit) {
    profile::ForEachProfileSection(AccountFile(), [&](std::string_view name, std::string_view) {
        if (!IsAccountSection(name) || AccountNameOf(name).empty()) return true;
        return visit(AccountNameOf(name));
    });
}

} // namespace accounts

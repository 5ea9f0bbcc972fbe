// The add and edit forms of the extras: the password typed twice into
// password fields, YES/NO keys as a choice of the two, values up to 255
// characters, a short help text for each key, and the mistakes of an earlier
// submission above the form with what was typed filled in.
#pragma once

#include "accounts/keys.h"
#include "admin/extras/frame.h"
#include "profile/profile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace admin {

// The form fields the extras' forms add to those of the account's keys.
inline constexpr std::string_view ActionField = "Action";
inline constexpr std::string_view PasswordAgainField = "PasswordAgain";
inline constexpr std::string_view VersionField = "Version";
// "Shown" & key: what the edit form was made from, for the page that says
// what changed meanwhile.
inline constexpr std::string_view ShownPrefix = "Shown";

inline constexpr size_t FormMaxLength = 255;

// What an add or edit form shows.
struct AccountForm {
    bool Adding = true;
    std::string UserName;
    std::array<std::string, accounts::AccountKeys.size()> Values{}; // Password's is never shown
    // Edit forms: the version of the account the form was made from and its
    // stored values ("" for a missing key); Password's is the version of the
    // stored password, so that the page shows no hash.
    std::string Version;
    std::array<std::string, accounts::AccountKeys.size()> Shown{};
    std::string CopiedFrom;            // an add form filled from this account
    std::vector<std::string> Mistakes; // HTML, shown above the form
    PageStatus Status = PageStatus::Ok; // of a form sent again: why
};

// The edit form's content for an account, from its section as read; nullopt
// when there is no such account. The values shown are the stored ones, and
// the key's default where the stored one is empty.
std::optional<AccountForm> FormOfAccount(std::string_view name);

// The same, from a copy of the account's section.
AccountForm FormOfSection(const profile::ProfileSectionCopy& section);

void SendAccountForm(const AccountForm& form);

// The hidden fields that name the account of an edit form and what it was
// made from: UserName, Version and the Shown fields.
void SendAccountIdentity(const AccountForm& form);

} // namespace admin

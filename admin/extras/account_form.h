// The add and edit forms of the extras: the password typed twice into
// password fields, YES/NO keys as a choice of the two, each field as long as
// the program takes (MAXLENGTH is its own limit), a short help text for each
// key, the mistakes of an earlier submission above the form (each tied to its
// field, the first such field focused) with what was typed filled in, and
// after a conflicting edit a choice for each key both sides changed.
#pragma once

#include "accounts/keys.h"
#include "accounts/rules.h"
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
// "Shown" & key: the stored value the edit form was made from, so that a
// save can tell the keys it changed from those changed meanwhile.
inline constexpr std::string_view ShownPrefix = "Shown";
// "Choice" & key: on a form sent again after a conflict, whether to keep the
// value stored now (ChoiceTheirs) or to write the one typed (ChoiceMine).
inline constexpr std::string_view ChoicePrefix = "Choice";
inline constexpr std::string_view ChoiceTheirs = "theirs";
inline constexpr std::string_view ChoiceMine = "mine";
// The keys such a form asks a choice for, their names separated by commas.
inline constexpr std::string_view ConflictsField = "Conflicts";

// A mistake shown above a form sent again.
struct FormMistake {
    std::string Field; // the form field it is about, "" for none
    std::string Html;
};

// What an add or edit form shows. Texts a field shows are UTF-8, as the page
// shows them (what was typed is shown again as it came, even a character the
// account file cannot hold); texts of the account file are as it stores them.
struct AccountForm {
    bool Adding = true;
    std::string Heading;  // the page's title and heading; "" for the form's own
    std::string UserName; // edit forms: the account's name as the file spells it
    std::string NameText; // add forms: the name field's text (UTF-8)
    std::array<std::string, accounts::AccountKeys.size()> Values{}; // UTF-8; Password's is never shown
    // Edit forms: the version of the account the form was made from and its
    // stored values ("" for a missing key); Password's is the version of the
    // stored password, so that the page shows no hash.
    std::string Version;
    std::array<std::string, accounts::AccountKeys.size()> Shown{};
    // Edit forms after a conflict: the keys (not Password) changed both on the
    // form and meanwhile, to different values; Shown holds the value stored
    // now, Values the one typed. Each gets a choice of the two.
    std::vector<size_t> Conflicts;
    bool PasswordSetMeanwhile = false; // a new password typed was not written: one was set meanwhile
    std::string CopiedFrom;            // an add form filled from this account
    std::string RenamedTo;             // ... whose folders in `Renamed` now name this account
    std::vector<size_t> Renamed;
    std::vector<std::string> Notes;    // HTML paragraphs above the form
    std::vector<FormMistake> Mistakes;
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

// `query` with the menu's state (MenuStateQuery) after it, for a link that
// leads back to the menu's page by way of an account's pages.
std::string WithMenuState(std::string query);

// What a page says of a mistake of a submitted account (HTML).
std::string MistakeHtml(const accounts::InputMistake& mistake);

// "<what> holds “Ł”, which the account file's code page (Windows-1252) cannot hold." for
// `character` (UTF-8), HTML; bytes that are no UTF-8 are named by their numbers.
std::string UnheldMistakeHtml(std::string_view what, std::string_view character);

} // namespace admin

// Changes of accounts in the account file, decided under the file's lock
// from the file as it is then, made with a backup of the file they replace and
// a line in the audit log for each account, all on disk before the file is
// replaced in one step.
#pragma once

#include "profile/document.h"
#include "profile/profile.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

struct AccountChange {
    std::string Action;                   // "add", "edit" or "delete", as the audit log names it
    std::string Account;                  // the account's name as the file spells it
    std::vector<std::string> ChangedKeys; // as the audit log lists them
    profile::ProfileEdit Edit;
};

// Given the account file as it is under its lock (nullptr when there is
// none; of a large file, the account's section alone): the change to make, or
// nullopt for none.
using ChangeDecision = std::function<std::optional<AccountChange>(const profile::Document* current)>;

// A change of the account `name` (its Edit names that account's section):
// takes the account file's lock, reads the file afresh and asks `decide`.
// When the change it answers alters the file, the file as it is is kept as a
// backup (the installation's BackupsKept), the change is appended to the audit log, and
// then the file is replaced; a failure of either leaves the file as it was and
// no backup. Should the replacement fail after the line was written, a line
// saying so follows it. Old backups are pruned once the file is replaced.
// Answers the change made, nullopt when nothing was written.
std::optional<AccountChange> CommitAccountChange(std::string_view name, const ChangeDecision& decide);

// Given the whole account file as it is under its lock (nullptr when there is
// none): the changes to make, at most one an account; none for no change.
using ChangesDecision = std::function<std::vector<AccountChange>(const profile::Document* current)>;

// Changes of many accounts made as CommitAccountChange makes one: one
// replacement of the file, one backup, one audit line per account (each
// followed by a "-failed" line should the replacement fail). Answers the
// changes made; none when nothing was written.
std::vector<AccountChange> CommitAccountChanges(const ChangesDecision& decide);

// Changes of the accounts `names` made as CommitAccountChanges makes them,
// without the file being held: `decide` is shown a document of those
// accounts' sections alone (the first of each name; a name the file lacks has
// none there), and may change only them (profile::EditProfileSectionsInPlace).
// Memory of those sections, whatever the file's size.
std::vector<AccountChange> CommitNamedAccountChanges(const std::vector<std::string>& names, const ChangesDecision& decide);

// A replacement of the whole content (a restore): the new bytes, and the
// changes of accounts they make, as the audit log records them.
struct ContentChange {
    std::string Bytes;
    std::vector<AccountChange> Changes; // their Edit is not used
};
using ContentDecision = std::function<std::optional<ContentChange>(const profile::Document* current)>;

// The account file's whole content replaced as `decide` answers, with its
// backup and lines as CommitAccountChanges makes them. Answers the changes
// recorded; none when nothing was written (nullopt, or the same bytes).
std::vector<AccountChange> CommitContentChange(const ContentDecision& decide);

// The first section of the account `name` in `current` (the one every read
// and write addresses), compared as the file compares names; nullptr when
// there is none or no file.
const profile::Section* FindAccountSection(const profile::Document* current, std::string_view name);

// The value of `key` in `section` as the profile read gives it; "" when the
// key is missing or has no "=".
std::string StoredValue(const profile::Document& document, const profile::Section& section,
                        std::string_view key);

// The keys of `keys` whose write would change what `section` holds (every
// key when there is no section), in the order given.
std::vector<std::string> KeysChangedBy(const profile::Document* current, const profile::Section* section,
                                       const profile::ProfileKeys& keys);

} // namespace accounts

// An edit made from a form, merged with what others changed in the account
// since the form was made: the form carries the stored values it showed, so
// that each key can be judged on its own. A key the form left as it showed it
// stays as it is now; a key the form changed is written when the account
// still holds what the form showed; a key both changed, to different values,
// is a conflict, and then nothing is written.
#pragma once

#include "accounts/keys.h"
#include "profile/document.h"
#include "profile/profile.h"

#include <array>
#include <string>
#include <string_view>

namespace accounts {

// What the administrator chose for a key that conflicted at an earlier save.
enum class ConflictChoice { None, KeepTheirs, UseMine };

// What an edit form posted.
struct FormEdit {
    // The stored values the form was made from ("" for a missing key);
    // Password's is the AccountVersion of the stored hash, so that no hash is
    // put on a page.
    std::array<std::string, AccountKeys.size()> Shown{};
    // The values posted, as the account file holds text; Password's is ""
    // to keep the password, else the new password's hash.
    std::array<std::string, AccountKeys.size()> Posted{};
    // KeepTheirs leaves the key as it is now whatever was posted; UseMine and
    // None judge the posted value as any other.
    std::array<ConflictChoice, AccountKeys.size()> Choices{};
};

enum class KeyMerge {
    Untouched, // the form left it as it showed it: it stays as it is now
    Written,   // the form changed it, and the account held what the form showed
    AlreadySo, // the form changed it, and someone else made the same change meanwhile
    Conflict,  // the form and someone else changed it, to different values
};

struct EditMerge {
    std::array<KeyMerge, AccountKeys.size()> Keys{};
    // The account holds another value than the form showed (another
    // password, for Password): someone changed it meanwhile.
    std::array<bool, AccountKeys.size()> ChangedMeanwhile{};
    // The keys to write, in KeyWriteOrder: those Written (empty when there is a conflict).
    profile::ProfileKeys Writes;

    bool HasConflict() const;
};

// What an edit form shows for a stored value: the value, or the key's
// default (AccountKeys' EditDefault) where it is empty.
std::string_view ValueOnForm(size_t key, std::string_view stored);

// `edit` merged with the account's `section` of `current` as it is now. A
// value is compared without the blanks at its ends, as a write stores it.
EditMerge MergeEdit(const profile::Document& current, const profile::Section& section, const FormEdit& edit);

} // namespace accounts

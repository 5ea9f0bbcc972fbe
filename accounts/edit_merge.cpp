#include "accounts/edit_merge.h"

#include "accounts/change.h"
#include "accounts/version.h"
#include "profile/grammar.h"

#include <algorithm>

namespace accounts {

bool EditMerge::HasConflict() const {
    return std::find(Keys.begin(), Keys.end(), KeyMerge::Conflict) != Keys.end();
}

std::string_view ValueOnForm(size_t key, std::string_view stored) {
    return stored.empty() ? AccountKeys[key].EditDefault : stored;
}

namespace {

// A key the form shows as a value: judged by what the form showed, what it
// posted and what the account holds now, each as the form would show it (a
// missing Enable and "YES" are the same to the administrator).
KeyMerge MergeValue(size_t key, std::string_view shown, std::string_view posted, std::string_view now) {
    const std::string_view mine = profile::StripBlanks(posted);
    const std::string_view before = ValueOnForm(key, shown);
    if (mine == before) return KeyMerge::Untouched;
    const std::string_view theirs = ValueOnForm(key, now);
    if (theirs == before) return KeyMerge::Written;
    if (theirs == mine) return KeyMerge::AlreadySo;
    return KeyMerge::Conflict;
}

// Password: the form shows no password, and its hashes never match one
// another; a new password set meanwhile shows as another version.
KeyMerge MergePassword(std::string_view shownVersion, std::string_view posted, std::string_view nowVersion) {
    if (posted.empty()) return KeyMerge::Untouched;
    return nowVersion == shownVersion ? KeyMerge::Written : KeyMerge::Conflict;
}

} // namespace

EditMerge MergeEdit(const profile::Document& current, const profile::Section& section, const FormEdit& edit) {
    EditMerge merge;
    for (const size_t k : KeyWriteOrder) {
        const std::string now = StoredValue(current, section, AccountKeys[k].Name);
        if (k == PasswordKey) {
            const std::string nowVersion = AccountVersion(now);
            merge.ChangedMeanwhile[k] = nowVersion != edit.Shown[k];
            merge.Keys[k] = MergePassword(edit.Shown[k], edit.Posted[k], nowVersion);
        } else {
            merge.ChangedMeanwhile[k] = now != edit.Shown[k];
            merge.Keys[k] = MergeValue(k, edit.Shown[k], edit.Posted[k], now);
        }
        if (edit.Choices[k] == ConflictChoice::KeepTheirs) merge.Keys[k] = KeyMerge::Untouched;
        if (merge.Keys[k] == KeyMerge::Written) merge.Writes.emplace_back(AccountKeys[k].Name, edit.Posted[k]);
    }
    if (merge.HasConflict()) merge.Writes.clear();
    return merge;
}

} // namespace accounts

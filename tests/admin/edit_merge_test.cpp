// The merge of an edit form's save with the account as it is now, key by
// key: what the form showed, what it posted and what is stored now.
#include "accounts/change.h"
#include "accounts/edit_merge.h"
#include "accounts/version.h"

#include <gtest/gtest.h>

namespace {

using accounts::KeyMerge;

constexpr size_t kGroup = 2;
constexpr size_t kHideHidden = 5;

// The merge of a form made from `shown` (the account's body) that posted
// what it showed but `posted` for key `key`, with the account now `now`.
accounts::EditMerge Merge(const std::string& shown, size_t key, const std::string& posted, const std::string& now,
                          accounts::ConflictChoice choice = accounts::ConflictChoice::None) {
    const profile::Document before{"[USER=bob]\r\n" + shown};
    accounts::FormEdit edit;
    for (size_t k = 0; k < accounts::AccountKeys.size(); ++k) {
        edit.Shown[k] = accounts::StoredValue(before, before.Sections().back(), accounts::AccountKeys[k].Name);
        if (k == accounts::PasswordKey) edit.Shown[k] = accounts::AccountVersion(edit.Shown[k]);
        else edit.Posted[k] = accounts::ValueOnForm(k, edit.Shown[k]);
    }
    edit.Posted[key] = posted;
    edit.Choices[key] = choice;
    const profile::Document current{"[USER=bob]\r\n" + now};
    return accounts::MergeEdit(current, current.Sections().back(), edit);
}

TEST(MergeEdit, JudgesEachKeyByWhatTheFormShowedPostedAndWhatIsStoredNow) {
    const struct {
        std::string name;
        std::string shown;
        size_t key;
        std::string posted;
        std::string now;
        KeyMerge merge;
    } cases[] = {
        {"left as shown, changed meanwhile", "Group=a\r\n", kGroup, "a", "Group=b\r\n", KeyMerge::Untouched},
        {"changed here only", "Group=a\r\n", kGroup, "mine", "Group=a\r\n", KeyMerge::Written},
        {"changed here, another key meanwhile", "Group=a\r\n", kGroup, "mine", "Group=a\r\nHomeDir=x\r\n", KeyMerge::Written},
        {"changed on both sides alike", "Group=a\r\n", kGroup, "b", "Group=b\r\n", KeyMerge::AlreadySo},
        {"alike but for blanks at the ends", "Group=a\r\n", kGroup, " b ", "Group=b\r\n", KeyMerge::AlreadySo},
        {"changed on both sides differently", "Group=a\r\n", kGroup, "mine", "Group=theirs\r\n", KeyMerge::Conflict},
        {"emptied meanwhile, changed here", "Group=a\r\n", kGroup, "mine", "", KeyMerge::Conflict},
        {"a missing default written meanwhile", "", kHideHidden, "YES", "HideHidden=NO\r\n", KeyMerge::Written},
        {"a default shown, then another value", "", kHideHidden, "YES", "HideHidden=yes\r\n", KeyMerge::Conflict},
        {"a new password", "Password=$y$a\r\n", accounts::PasswordKey, "$y$hash", "Password=$y$a\r\n", KeyMerge::Written},
        {"a new password, another set meanwhile", "Password=$y$a\r\n", accounts::PasswordKey, "$y$hash",
         "Password=$y$b\r\n", KeyMerge::Conflict},
        {"no password typed, another set meanwhile", "Password=$y$a\r\n", accounts::PasswordKey, "", "Password=$y$b\r\n",
         KeyMerge::Untouched},
    };
    for (const auto& c : cases) {
        const accounts::EditMerge merge = Merge(c.shown, c.key, c.posted, c.now);
        EXPECT_EQ(merge.Keys[c.key], c.merge) << c.name;
        EXPECT_EQ(merge.HasConflict(), c.merge == KeyMerge::Conflict) << c.name;
        if (c.merge == KeyMerge::Written) {
            EXPECT_EQ(merge.Writes, (profile::ProfileKeys{{std::string(accounts::AccountKeys[c.key].Name), c.posted}})) << c.name;
        } else {
            EXPECT_EQ(merge.Writes, profile::ProfileKeys{}) << c.name;
        }
    }
}

TEST(MergeEdit, AChoiceToKeepTheirsLeavesTheKeyAndOneToUseMineIsJudgedAsAnyChange) {
    EXPECT_EQ(Merge("Group=a\r\n", kGroup, "mine", "Group=a\r\n", accounts::ConflictChoice::KeepTheirs).Keys[kGroup],
              KeyMerge::Untouched);
    EXPECT_EQ(Merge("Group=a\r\n", kGroup, "mine", "Group=b\r\n", accounts::ConflictChoice::KeepTheirs).Keys[kGroup],
              KeyMerge::Untouched);
    EXPECT_EQ(Merge("Group=a\r\n", kGroup, "mine", "Group=a\r\n", accounts::ConflictChoice::UseMine).Keys[kGroup],
              KeyMerge::Written);
    EXPECT_EQ(Merge("Group=a\r\n", kGroup, "mine", "Group=b\r\n", accounts::ConflictChoice::UseMine).Keys[kGroup],
              KeyMerge::Conflict);
}

TEST(MergeEdit, SaysWhichKeysWereChangedMeanwhile) {
    const accounts::EditMerge merge = Merge("Group=a\r\nHomeDir=h\r\n", kGroup, "mine", "Group=a\r\nAccess1=x\r\n");
    for (size_t k = 0; k < accounts::AccountKeys.size(); ++k) {
        const std::string_view key = accounts::AccountKeys[k].Name;
        EXPECT_EQ(merge.ChangedMeanwhile[k], key == "HomeDir" || key == "Access1") << key;
    }
}

} // namespace

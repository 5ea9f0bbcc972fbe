#include "accounts/change.h"

#include "accounts/account_file.h"
#include "accounts/audit_log.h"
#include "accounts/backups.h"
#include "accounts/installation.h"
#include "platform/errors.h"

namespace accounts {
namespace {

// What every commit of changes does around the replacement: before it, a
// backup of the file as it is and a line for each change; after a failure,
// a "-failed" line for each line written; after it, the pruning of backups.
class Recorder {
public:
    explicit Recorder(const std::vector<AccountChange>& changes) : changes_(changes) {}

    profile::ProfileCommitHook Hook() {
        return [this](const profile::ProfileCommit& commit) {
            // Should the lines or the replacement fail, the store removes the backup again.
            if (commit.keepReplacedAs && CurrentInstallation().BackupsKept > 0) backup_ = MakeBackup(commit);
            RecordChanges(Records());
            recorded_ = true;
        };
    }

    // The lines written went to disk first, but the file could not be
    // replaced: the log must not be left saying that the changes were made.
    void Failed() const {
        if (recorded_) RecordFailedChanges(Records());
    }

    void Replaced() const {
        if (!backup_.empty()) PruneBackups(CurrentInstallation().BackupsKept, backup_);
    }

private:
    std::vector<ChangeRecord> Records() const {
        std::vector<ChangeRecord> records;
        records.reserve(changes_.size());
        for (const AccountChange& change : changes_) records.push_back({change.Action, change.Account, change.ChangedKeys});
        return records;
    }

    const std::vector<AccountChange>& changes_;
    std::string backup_;
    bool recorded_ = false; // the lines are on disk
};

// Runs `commit` (which answers whether the file was replaced) with the
// recorder's hook; answers the changes made.
template <class Commit>
std::vector<AccountChange> Recorded(std::vector<AccountChange>& changes, Commit&& commit) {
    Recorder recorder(changes);
    bool written = false;
    try {
        written = commit(recorder.Hook());
    } catch (const platform::Failure&) {
        recorder.Failed();
        throw;
    }
    if (!written) return {};
    recorder.Replaced();
    return changes;
}

} // namespace

std::optional<AccountChange> CommitAccountChange(std::string_view name, const ChangeDecision& decide) {
    std::vector<AccountChange> changes;
    const std::vector<AccountChange> made = Recorded(changes, [&](const profile::ProfileCommitHook& hook) {
        return profile::EditProfile(
            AccountFile(), AccountSection(name),
            [&](const profile::Document* current) -> std::optional<profile::ProfileEdit> {
                std::optional<AccountChange> change = decide(current);
                if (!change) return std::nullopt;
                changes.push_back(*std::move(change));
                return changes.back().Edit;
            },
            hook);
    });
    if (made.empty()) return std::nullopt;
    return made.front();
}

std::vector<AccountChange> CommitAccountChanges(const ChangesDecision& decide) {
    std::vector<AccountChange> changes;
    return Recorded(changes, [&](const profile::ProfileCommitHook& hook) {
        return profile::EditProfileSections(
            AccountFile(),
            [&](const profile::Document* current) {
                changes = decide(current);
                std::vector<profile::ProfileEdit> edits;
                edits.reserve(changes.size());
                for (const AccountChange& change : changes) edits.push_back(change.Edit);
                return edits;
            },
            hook);
    });
}

std::vector<AccountChange> CommitNamedAccountChanges(const std::vector<std::string>& names, const ChangesDecision& decide) {
    std::vector<std::string> sections;
    sections.reserve(names.size());
    for (const std::string& name : names) sections.push_back(AccountSection(name));
    std::vector<AccountChange> changes;
    return Recorded(changes, [&](const profile::ProfileCommitHook& hook) {
        return profile::EditProfileSectionsInPlace(
            AccountFile(), sections,
            [&](const profile::Document* current) {
                changes = decide(current);
                std::vector<profile::ProfileEdit> edits;
                edits.reserve(changes.size());
                for (const AccountChange& change : changes) edits.push_back(change.Edit);
                return edits;
            },
            hook);
    });
}

std::vector<AccountChange> CommitContentChange(const ContentDecision& decide) {
    std::vector<AccountChange> changes;
    return Recorded(changes, [&](const profile::ProfileCommitHook& hook) {
        return profile::ReplaceProfileContent(
            AccountFile(),
            [&](const profile::Document* current) -> std::optional<std::string> {
                std::optional<ContentChange> change = decide(current);
                if (!change) return std::nullopt;
                changes = std::move(change->Changes);
                return std::move(change->Bytes);
            },
            hook);
    });
}

const profile::Section* FindAccountSection(const profile::Document* current, std::string_view name) {
    if (current == nullptr) return nullptr;
    return current->FindSection(profile::StripBlanks(AccountSection(name)));
}

std::string StoredValue(const profile::Document& document, const profile::Section& section, std::string_view key) {
    const std::optional<profile::KeyLine> line = document.FindKey(section, key);
    if (!line || !line->hasEquals) return {};
    return std::string(profile::Unquote(line->value));
}

std::vector<std::string> KeysChangedBy(const profile::Document* current, const profile::Section* section,
                                       const profile::ProfileKeys& keys) {
    std::vector<std::string> changed;
    for (const auto& [key, value] : keys) {
        // As a write compares: the stored text between the blanks against the value without its leading blanks.
        const std::optional<profile::KeyLine> line =
            current != nullptr && section != nullptr ? current->FindKey(*section, key) : std::nullopt;
        if (!line || !line->hasEquals || line->value != profile::StripBlanks(value)) changed.push_back(key);
    }
    return changed;
}

} // namespace accounts

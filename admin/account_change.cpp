#include "admin/account_change.h"

#include "admin/account_file.h"
#include "admin/audit_log.h"
#include "admin/backups.h"
#include "admin/extras_settings.h"
#include "platform/errors.h"

namespace admin {


std::optional<AccountChange> CommitAccountChange(std::string_view name, const ChangeDecision& decide) {
    std::optional<AccountChange> change;
    std::string backup;
    bool recorded = false;
    bool written = false;
    try {
        written = profile::EditProfile(
            AccountFile(), AccountSection(name),
            [&](const profile::Document* current) -> std::optional<profile::ProfileEdit> {
                change = decide(current);
                if (!change) return std::nullopt;
                return change->Edit;
            },
            [&](const profile::ProfileCommit& commit) {
                // Should the line or the replacement fail, the store removes the backup again.
                if (commit.keepReplacedAs && Extras.BackupsKept > 0) backup = MakeBackup(commit);
                RecordChange(change->Action, change->Account, change->ChangedKeys);
                recorded = true;
            });
    } catch (const platform::Failure&) {
        // The line went to disk first, but the file could not be replaced: the
        // log must not be left saying that the change was made.
        if (recorded) RecordFailedChange(change->Action, change->Account, change->ChangedKeys);
        throw;
    }
    if (!written) return std::nullopt;
    if (!backup.empty()) PruneBackups(Extras.BackupsKept, backup);
    return change;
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

} // namespace admin

#include "admin/account_change.h"

#include "admin/account_file.h"
#include "admin/audit_log.h"
#include "admin/backups.h"
#include "admin/extras_settings.h"
#include "platform/errors.h"
#include "platform/file_system.h"

namespace admin {

namespace ini = platform::ini;

std::optional<AccountChange> CommitAccountChange(std::string_view name, const ChangeDecision& decide) {
    std::optional<AccountChange> change;
    const bool written = platform::EditProfile(
        AccountFile(), AccountSection(name),
        [&](const ini::Document* current) -> std::optional<platform::ProfileEdit> {
            change = decide(current);
            if (!change) return std::nullopt;
            return change->Edit;
        },
        [&](const ini::Document* current) {
            const bool backedUp = current != nullptr && Extras.BackupsKept > 0;
            const std::string backup = backedUp ? MakeBackup() : std::string();
            try {
                RecordChange(change->Action, change->Account, change->ChangedKeys);
            } catch (const platform::Failure&) {
                // The change is not made: its backup would only be a copy of the file as it stays.
                if (!backup.empty()) {
                    try {
                        platform::Kill(backup);
                    } catch (const platform::Failure&) {
                    }
                }
                throw;
            }
            if (backedUp) PruneBackups(Extras.BackupsKept);
        });
    if (!written) return std::nullopt;
    return change;
}

const ini::Section* FindAccountSection(const ini::Document* current, std::string_view name) {
    if (current == nullptr) return nullptr;
    return current->FindSection(ini::StripBlanks(AccountSection(name)));
}

std::string StoredValue(const ini::Document& document, const ini::Section& section, std::string_view key) {
    const std::optional<ini::KeyLine> line = document.FindKey(section, key);
    if (!line || !line->hasEquals) return {};
    return std::string(ini::Unquote(line->value));
}

std::vector<std::string> KeysChangedBy(const ini::Document* current, const ini::Section* section,
                                       const platform::ProfileKeys& keys) {
    std::vector<std::string> changed;
    for (const auto& [key, value] : keys) {
        // As a write compares: the stored text between the blanks against the value without its leading blanks.
        const std::optional<ini::KeyLine> line =
            current != nullptr && section != nullptr ? current->FindKey(*section, key) : std::nullopt;
        if (!line || !line->hasEquals || line->value != ini::StripBlanks(value)) changed.push_back(key);
    }
    return changed;
}

} // namespace admin

// The backups of the account file, and a backup written back as one change
// (itself backed up and recorded, one audit line "restore" for each account
// it adds, removes or changes).
#pragma once

#include "accounts/change.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

struct BackupFile {
    std::string Name;  // its file name in the account folder
    std::string Time;  // when it was made, UTC ISO 8601 ("2026-12-13T10:29:09Z")
    uint64_t Size = 0; // in bytes
};

// The backups of the account file in its folder, newest first.
std::vector<BackupFile> ListBackups();

// What writing a backup back changes, account by account.
struct AccountDifference {
    enum class Kind { Added, Removed, Changed };
    Kind What;
    std::string Account;              // as the backup spells it (the file, for a removed one)
    std::vector<std::string> Keys;    // the keys of AccountKeys whose value differs (all it holds, for one added or removed)
};

// The differences between the account file as it is and the backup `name`
// (a file name in the account folder). Raises ERR_FILE_NOT_FOUND when there
// is no such backup, ERR_BAD_FILE_NAME for a name that is no backup's.
std::vector<AccountDifference> RestoreDifferences(std::string_view name);

// Writes the backup `name` back in place of the account file, under its
// lock, as one change; answers the differences it made, nullopt when the
// file held the backup's bytes already and nothing was written.
std::optional<std::vector<AccountDifference>> RestoreBackup(std::string_view name);

} // namespace accounts

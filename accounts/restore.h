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

// What restoring the backup `name` would do to the account file as it is
// now, read once: the differences, the file's version (AccountFileVersion
// of its bytes as stored; a missing file's is an empty one's), and whether
// the file holds the backup's bytes already (nothing would be written).
// Fails as RestoreDifferences.
struct RestorePreview {
    std::vector<AccountDifference> Differences;
    std::string FileVersion;
    bool SameBytes = false;
};
RestorePreview PreviewRestore(std::string_view name);

// RestoreBackup, made only while the account file (as read under its lock)
// has the version `onlyAtVersion`; otherwise nothing is written and
// FileChanged says so.
struct RestoreOutcome {
    bool FileChanged = false;
    bool Written = false;                        // false too when the file held the backup's bytes already
    std::vector<AccountDifference> Differences; // those made, when Written
};
RestoreOutcome RestoreBackupAtVersion(std::string_view name, std::string_view onlyAtVersion);

// Of `backups` (as ListBackups gives them, newest first), the one kept
// before the change an audit line of time `lineTime` records; nullptr when
// it is gone or the line is no time. A line does not name its backup: the
// same commit makes the backup and then the line, the backup's name timed
// when it was made, the line's moments later. So this is the newest backup
// timed no later than the line and at most BackupLagLimitSeconds before it; of
// several changes within one second, every line gets that second's newest
// backup (the one before the last of them). A line whose backup was pruned
// gets none, older ones having gone first.
inline constexpr int BackupLagLimitSeconds = 60;
const BackupFile* BackupBeforeLine(const std::vector<BackupFile>& backups, std::string_view lineTime);

} // namespace accounts

// Backups of the account file. Before a change replaces the file, the version
// being replaced is kept beside it as
//   <account file>.<UTC yyyymmddThhmmssZ>.bak     (morvane.ini.20261213T102909Z.bak)
// readable and writable by the program's own account alone once the file is
// replaced (profile::ProfileCommit::keepReplacedAs). A second backup within
// the same second gets "-1" before ".bak", a third "-2", and so on (one more
// than the highest number of that second there is, so that a backup made
// after older ones of its second were removed still comes last), and no
// backup replaces another. Only the newest ones are kept, by their time and
// then their number; names the program did not make itself, and times after
// that of the newest backup, neither count nor go.
#pragma once

#include "profile/profile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

// Keeps the account file as `commit` is about to replace it as a backup;
// answers the backup's file name. Raises a Failure when it cannot be made.
std::string MakeBackup(const profile::ProfileCommit& commit);

// After the change that made the backup `made` (a file name): removes the
// oldest backups beyond the newest `kept`, as far as it can (one that cannot be
// removed now is removed by a later change), and makes every backup kept
// private to the program's account.
void PruneBackups(size_t kept, std::string_view made);

// Whether `name` is that of a backup of the account file (its name compared
// without regard to ASCII case).
bool IsBackupName(std::string_view name);

// When the backup `name` was made, UTC ISO 8601; nullopt for a name that is
// no backup's.
std::optional<std::string> BackupTime(std::string_view name);

// Whether the backup `a` was made before `b`, by their names' time and number.
bool BackupBefore(std::string_view a, std::string_view b);

// The number the next backup made at `stamp` gets, given the names in the
// folder: 0 when there is no backup of that second, else one more than the
// highest number among them.
unsigned long NextBackupNumber(const std::vector<std::string>& names, std::string_view fileName, std::string_view stamp);

// Of `names` (the program's own files in the folder), the backups of the file
// named `fileName` (its name compared without regard to ASCII case) that are
// older than the newest `kept` of those made no later than the backup `made`,
// oldest first. `made` is never among them; backups timed after it are not
// counted.
std::vector<std::string> BackupsBeyond(const std::vector<std::string>& names, std::string_view fileName, size_t kept,
                                       std::string_view made);

} // namespace accounts

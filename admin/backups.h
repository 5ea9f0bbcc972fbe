// Backups of the account file. Before a change replaces the file, the version
// being replaced is kept beside it as
//   <account file>.<UTC yyyymmddThhmmssZ>.bak     (morvane.ini.20261213T102909Z.bak)
// a hard link to the old file where the file system allows (the replacement
// is a new file, so the old one's bytes stay as they were), a copy otherwise.
// A second backup within the same second gets "-1" before ".bak", a third
// "-2", and so on (one more than the highest number of that second there is,
// so that a backup made after older ones of its second were removed still
// comes last), and no backup replaces another. Only the newest ones are kept,
// by their time and then their number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace admin {

// Keeps the account file as it is now as a backup; answers the backup's path.
// Raises a Failure when the backup cannot be made.
std::string MakeBackup();

// Removes the oldest backups beyond the newest `kept`, as far as it can: one
// that cannot be removed now is removed by a later change.
void PruneBackups(size_t kept);

// The number the next backup made at `stamp` gets, given the names in the
// folder: 0 when there is no backup of that second, else one more than the
// highest number among them.
unsigned long NextBackupNumber(const std::vector<std::string>& names, std::string_view fileName, std::string_view stamp);

// Of the names in a folder, the backups of the file named `fileName` (its
// name compared without regard to ASCII case) that are older than the newest
// `kept`, oldest first.
std::vector<std::string> BackupsBeyond(const std::vector<std::string>& names, std::string_view fileName, size_t kept);

} // namespace admin

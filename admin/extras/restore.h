// The backups of the account file and their restore from the browser
// (accounts/restore.h):
//   GET view=restore              the backups, newest first: time, size, a link to each one's preview
//   GET view=restore&backup=NAME  what restoring NAME changes (accounts added, removed,
//                                 changed, with their keys), and a form that confirms it
//   POST Action=restore           that confirmation: the backup's name and the version of
//                                 the account file the preview was made from. The restore is
//                                 one change (backed up, recorded as "restore" lines), made
//                                 only while the file has that version; else nothing is
//                                 written (409) and the preview is made again from the file
//                                 as it is now.
// A name that is no backup's (accounts::IsBackupName: no folder, no other
// file) is refused before any file is opened.
#pragma once

#include <string>
#include <string_view>

namespace admin {

// The query of the list of backups, and of the preview of the backup `name`.
std::string RestoreListQuery();
std::string RestoreQuery(std::string_view name);

void SendRestorePage();
void ConfirmRestore();

} // namespace admin

// The pages of the extras, chosen by the fields of a GET's query string:
//   find=, show=, page=, size=       the menu (admin/extras/menu.h)
//   view=add                         the add form; with like=NAME first a page that asks for
//                                    the new name, then with name=NEW the form filled from
//                                    that account, its folders named after it renamed
//   edit=NAME                        the edit form
//   delete=NAME                      the page that confirms a deletion (only its POST deletes)
//   view=history                     the newest changes (admin/extras/history.h)
//   view=restore                     the backups and a restore's preview (admin/extras/restore.h)
//   view=export, view=import         the CSV download, the import's upload form (admin/extras/exchange.h)
// Anything else gets the menu.
#pragma once

#include <string_view>

namespace admin {

void SendExtrasPage();

void SendEditPage(std::string_view name);
void SendAddPage(std::string_view like);
void SendDeletePage(std::string_view name);

// The page for a name that names no account.
void SendNoSuchAccount(std::string_view name);

} // namespace admin

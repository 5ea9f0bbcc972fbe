// The administration pages: the menu, the add form and the edit form.
#pragma once

#include <string>
#include <string_view>

namespace admin {

// Answers a GET by its query string: empty or "view=all" the menu, "view=add"
// the add form, "edit=..." the edit form; anything else gets no answer at all.
void SendAdminPage();

void SendMenu();
void SendAddForm();
void SendEditForm();

// One line of a form: the label padded to 19 characters, then the text input
// for `field` holding `value` (HTML-escaped).
std::string FormLine(std::string_view field, std::string_view value);

} // namespace admin

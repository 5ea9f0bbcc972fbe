// The program's address as the application's pages link to it. The two
// spellings are the pages' own and each stays as it is.
#pragma once

#include <string_view>

namespace admin {

// The menu's links and the forms' action.
inline constexpr std::string_view ProgramAddress = "/cgi-bin/secure/MorvaneWWW.exe";

// The confirmation page's link back to the menu, spelt in lower case.
inline constexpr std::string_view ConfirmationMenuAddress = "/cgi-bin/secure/morvanewww.exe";

} // namespace admin

// The names of form fields both kinds of pages post.
#pragma once

#include <string_view>

namespace admin {

// The field that carries the account name.
inline constexpr std::string_view UserNameField = "UserName";

} // namespace admin

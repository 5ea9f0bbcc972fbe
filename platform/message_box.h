// A message for the person at the console, with a single OK button; returns
// once it is dismissed. A web server's program has nobody to show it to: on
// Linux it goes to standard error and returns at once, as if OK had been
// pressed, and standard output stays untouched.
#pragma once

#include <string_view>

namespace platform {

enum class MessageIcon { None, Stop };

void ShowMessageBox(std::string_view text, std::string_view title, MessageIcon icon);

} // namespace platform

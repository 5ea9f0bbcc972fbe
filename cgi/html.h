// HTML escaping of values pasted into pages.
#pragma once

#include <string>
#include <string_view>

namespace cgi {

// `text` with "&", "<", ">" and "\"" written as character references; every other byte unchanged.
std::string HtmlEscape(std::string_view text);

} // namespace cgi

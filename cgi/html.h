// HTML escaping of values pasted into pages.
#pragma once

#include <string>
#include <string_view>

namespace cgi {

// `text` with "&", "<", ">" and "\"" written as character references; every other byte unchanged.
std::string HtmlEscape(std::string_view text);
// The same, appended to `out` (a page line built in one buffer).
void AppendHtmlEscaped(std::string& out, std::string_view text);

} // namespace cgi

// The frame the application's pages share.
#pragma once

#include <string_view>

namespace admin {

// The content-type line, an empty line, the title and the BODY line. It
// writes the content-type line itself and leaves cgi::HeaderSent false.
// `title` is pasted as it is (the titles are fixed texts).
void SendPageHeader(std::string_view title);

void SendPageFooter();

} // namespace admin

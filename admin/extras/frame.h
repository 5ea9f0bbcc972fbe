// The frame of the extras' pages and the links they share. Every page of the
// extras ends with a link back to the menu; every value pasted is
// HTML-escaped and every value in a link URL-encoded. The pages declare no
// character set, as the program's other pages, so that a browser sends what
// is typed in its own single-byte code page, as the account file holds it.
#pragma once

#include <string>
#include <string_view>

namespace admin {

// The page header with `title`, then `heading` as the page's first line.
void SendExtrasPageStart(std::string_view title, std::string_view heading);

// The link back to the menu and the end of the page.
void SendExtrasPageEnd();

// "<a href=\"<program>?<query>\">text</a>", the query's "&" written "&amp;"
// and the text escaped; an empty query links the menu.
std::string PageLink(std::string_view query, std::string_view text);

// "<field>=<name URL-encoded>", a query that names an account.
std::string AccountQuery(std::string_view field, std::string_view name);

// "<B>name</B>", escaped.
std::string BoldName(std::string_view name);

// The value of a form field; "" when the request has none (no failure for an
// empty field table, unlike cgi::GetSmallField).
std::string FieldValue(std::string_view name);

// A hidden form field.
std::string HiddenField(std::string_view name, std::string_view value);

// Ends a post whose hidden fields no form of this program carries (only a
// hand-made post gets them wrong) with the error page: "The form " `what`
// and that the account file was not changed.
[[noreturn]] void RefuseForgedForm(const std::string& what);

} // namespace admin

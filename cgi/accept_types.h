// The media types the browser accepts, split from HTTP_ACCEPT.
#pragma once

#include "cgi/counted_table.h"

namespace cgi {

// The run's accepted types, read-only: ParseAcceptInfo fills it. Name: a
// media type; Value: its parameters, or "Yes" when it has none; both
// without the blanks around them.
extern const CountedTable<NameValue>& AcceptTypes;
inline int16_t AcceptCount() { return AcceptTypes.Count(); }

// For the server that passes the path of a file of media types in HTTP_ACCEPT:
// replaces HttpAccept by the file's lines joined by ", " (an empty first line
// gives way to the next). A missing or unreadable file ends the run with the
// page under "WebSiteAccept".
void WebSiteAccept();

// Splits HttpAccept at every "," into items and each item at its first ";"
// into the type and its parameters. A last item of nothing but blanks after a
// comma adds no entry; an empty item elsewhere adds ("", "Yes").
void ParseAcceptInfo();

} // namespace cgi

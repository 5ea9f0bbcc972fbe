// The media types the browser accepts, split from HTTP_ACCEPT.
#pragma once

#include "cgi/counted_table.h"

namespace cgi {

// Name: a media type; Value: its parameters, or "Yes" when it has none.
extern const CountedTable<NameValue>& AcceptTypes;
inline int16_t AcceptCount() { return AcceptTypes.Count(); }

// For the server that passes the path of a file of media types in HTTP_ACCEPT:
// reads the list from that file into HttpAccept.
void WebSiteAccept();

void ParseAcceptInfo();

} // namespace cgi

// Response output. Everything a run writes goes through SendB and Send.
//
// Output is gathered in a buffer and handed to the run's StdOut in large
// writes; FlushOutput empties it, and every end of a run calls it. A failed
// write (no standard output, a reader that has gone) is not reported: the
// run goes on and ends as it would have.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cgi {

// Set once the content-type header has been written by SendHeader. The
// application's pages write their own header line and leave it clear.
extern const bool& HeaderSent;

// `text` as it is, byte for byte.
void SendB(std::string_view text);
// `text` followed by CR LF.
void Send(std::string_view text);
// "Content-type: text/html" and an empty line, once a run: later calls do nothing.
void SendHeader();
// The header of a response that is no page (a download): "Content-Type: "
// and `contentType`, each of `fields` ("Name: value"), and the empty line;
// like SendHeader once a run, and a later SendHeader (the error page's
// included) writes none. A type or field holding a CR, LF or NUL, which
// would end its line early, is ERR_INVALID_ARGUMENT, nothing written.
void SendResponseHeader(std::string_view contentType, std::span<const std::string_view> fields = {});
// The present time as an HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT", names in English.
std::string WebDate();

// Writes what is pending.
void FlushOutput();

// From here on nothing is written before the run ends (or ReleaseOutput):
// a page is composed whole first, so that a failure while it is made shows
// the error page alone, with its own header, instead of half a page.
void HoldOutput();
// Writes what is held, and lets later output go in large pieces again (a
// download too large to hold).
void ReleaseOutput();
// What is held (nothing written yet) is dropped, the header included:
// true when there was held output, which is then gone.
bool DropHeldOutput();

} // namespace cgi

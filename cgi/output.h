// Response output. Everything a run writes goes through SendB and Send.
//
// Output is gathered in a buffer and handed to the standard output handle in
// large writes; FlushOutput empties it, and every end of a run calls it.
#pragma once

#include <string>
#include <string_view>

namespace cgi {

// Set once the content-type header has been written by SendHeader.
extern const bool& HeaderSent;

void SendB(std::string_view text);
void Send(std::string_view text); // text followed by CR LF
void SendHeader();
std::string WebDate();

void FlushOutput();

} // namespace cgi

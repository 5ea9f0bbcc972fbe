// Whether an update was posted from a page of this web site: the browser's
// word for it, checked before anything is written.
#pragma once

namespace admin {

// Raises a Failure (the run ends with the error page, nothing written) unless
// the request shows that it came from this server's own origin (the scheme
// from HTTPS, host and port from HTTP_HOST, the scheme's default port filled
// in where none is given):
// - an Origin header, when one was sent (even empty), equal to that origin;
// - without Origin, a Sec-Fetch-Site of "same-origin";
// - with neither, a Referer of that origin.
// A Sec-Fetch-Site other than "same-origin" refuses the post in every case.
void RefuseCrossSitePost();

} // namespace admin

// Request start-up.
#pragma once

#include "cgi/request.h"

namespace cgi {

// The message box of a program started by hand: "This is a CGI program for
// the Web Server.", titled "CGI", with the stop icon and an OK button.
void ShowInteractiveNotice();

// Starts the run's request from the process: takes the standard handles,
// clears the run's state (ResetRun), captures the environment, works out
// ExePath from the executable's folder and name, builds AcceptTypes and
// decodes the form input by method and content type: a GET's query string or
// an url-encoded POST body into FormFields, a multipart POST into FormFields,
// uploads and FileFields. Any other method, or a POST of another content
// type, gets its short reply ("Unhandled method", "Unhandled content type")
// and ends the run; a failure ends it with the error page, labelled
// "Initialize" unless a routine it called names itself.
void Initialize();

// The same for a request given by `source`.
void Initialize(const RequestSource& source);

} // namespace cgi

// The course of one run, from start-up to the end.
#pragma once

namespace cgi {

// What the library serves a request with: the application's entry.
using Application = void (*)();

// Serves the request of this process with `application` and answers the
// process's exit status: 0 for a run that ended normally (an early reply
// included), 1 for one that ended with the error page. Run with "interactive"
// on its command line, it only shows the notice. Files left open are closed
// and the run's uploads deleted however it ends.
int Run(Application application);

} // namespace cgi

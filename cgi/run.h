// The course of one run, from start-up to the end.
#pragma once

#include "cgi/request.h"

namespace cgi {

// What the library serves a request with: the application's entry.
using Application = void (*)();

// Serves the request of this process with `application` and answers the
// process's exit status: 0 for a run that ended normally (an early reply
// included), 1 for one that ended with the error page. Run with "interactive"
// on its command line, it only shows the notice. Files left open are closed
// and the run's uploads deleted however it ends.
int Run(Application application);

// The same for a request given by `source` (the command line plays no part).
int Run(Application application, const RequestSource& source);

// Puts the whole state of a run (cgi/run_state.h) back as a fresh run finds
// it: no handles, an empty request, empty tables, the error context "main",
// no output pending (what was pending is dropped, not written). Initialize
// starts every run with it; tests and fuzz targets call it between runs.
void ResetRun();

} // namespace cgi

// The uniform error handler and the error page.
//
// Every error page names the routine or stage it is reported under, and that
// label is always given where the page is asked for: Guarded(label, body)
// runs a routine's body and reports any Failure inside it under the
// routine's own label (the innermost Guarded routine names a failure), and
// SendErrorPage(label, message) writes a routine's own message under the
// label given. The page, and the other replies that end a run early, throw
// RunEnded, which only the run itself (cgi::Run) catches.
#pragma once

#include "platform/errors.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace cgi {

constexpr int32_t ERR_UNKNOWN_FORM_FIELD = 32757;

// The label the run's last error page named; "main" while it has written none.
extern const std::string& ErrorFunction;
// The error text the handler has built up in this run: "<li>Function: "
// label "<li>" the failure "</ul>", wrapped again around each failure of a
// writer while the page itself is written.
extern const std::string& ErrorInfo;

// Thrown to end the run once its response is written.
struct RunEnded {
    int exitCode;
};

// Flushes the response and ends the run.
[[noreturn]] void EndRun(int exitCode);

// Writes the whole error page naming `function` around `info` (HTML, pasted
// as it is: the caller escapes what came from the request) and ends the run
// with exit status 1. The content-type header comes first unless SendHeader
// has written it; should the page's own writing fail three times over, the
// run ends with what has been written.
[[noreturn]] void SendErrorPage(std::string_view function, std::string info);

// The status line ("403 Forbidden") an error page of this run answers with
// from here on, for a client that reads statuses; "" (the start) for none,
// the page's header as it always was.
void SetErrorPageStatus(std::string_view status);

// The uniform handler: adds the failure to ErrorInfo ("32757 Unknown form
// field" for ERR_UNKNOWN_FORM_FIELD, else "Error: " number " - " its
// description, HTML-escaped) and writes the page under `label`.
[[noreturn]] void ReportFailure(std::string_view label, const platform::Failure& failure);

// Runs `body` and answers what it answers; a Failure inside it, running out
// of memory (ERR_OUT_OF_MEMORY) or a standard-library refusal
// (ERR_INVALID_ARGUMENT) ends the run with the page under `label`.
template <class Body>
decltype(auto) Guarded(std::string_view label, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (const platform::Failure& failure) {
        ReportFailure(label, failure);
    } catch (const std::bad_alloc&) {
        ReportFailure(label, platform::Failure(platform::ERR_OUT_OF_MEMORY));
    } catch (const std::exception&) {
        // A standard-library call refused its arguments (a position out of range and the like).
        ReportFailure(label, platform::Failure(platform::ERR_INVALID_ARGUMENT));
    }
}

} // namespace cgi

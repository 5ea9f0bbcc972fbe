// The error context, the uniform error handler and the error page.
//
// Every routine of the request layer runs its body through Guarded with its
// own label: a Failure inside it abandons the routine and ends the run with
// the error page naming that label. The page, and the other replies that end
// a run early, throw RunEnded, which only the process entry catches.
#pragma once

#include "platform/errors.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace cgi {

constexpr int32_t ERR_UNKNOWN_FORM_FIELD = 32757;

// Label of the routine or stage that is running.
extern const std::string& ErrorFunction;
// Error text built up by the handler.
extern const std::string& ErrorInfo;

// Thrown to end the run once its response is written.
struct RunEnded {
    int exitCode;
};

// Flushes the response and ends the run.
[[noreturn]] void EndRun(int exitCode);

// Writes the whole error page around `info` (HTML, pasted as it is) and ends the run.
[[noreturn]] void SendErrorPage(std::string info);

// The uniform handler: names `label` as the failing routine and writes the page.
[[noreturn]] void ReportFailure(std::string_view label, const platform::Failure& failure);

// The process entry's handler: as ReportFailure, but keeps the stage label already in ErrorFunction.
[[noreturn]] void ReportStageFailure(const platform::Failure& failure);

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

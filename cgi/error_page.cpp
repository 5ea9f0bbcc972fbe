#include "cgi/error_page.h"

#include "cgi/html.h"
#include "cgi/output.h"
#include "cgi/request.h"
#include "cgi/run_state.h"

namespace cgi {
namespace {
// A writer that fails while the page itself is written reports again; past
// this depth the run just ends with what has been written.
constexpr int kMaxPageDepth = 3;
} // namespace

void EndRun(int exitCode) {
    FlushOutput();
    throw RunEnded{exitCode};
}

void SetErrorPageStatus(std::string_view status) { run.errorStatus = status; }

void SendErrorPage(std::string_view function, std::string info) {
    if (++run.errorPageDepth > kMaxPageDepth) EndRun(1);
    run.ErrorFunction = function;
    // A page composed before it is written goes; the error page stands alone.
    DropHeldOutput();
    if (!HeaderSent && !run.errorStatus.empty()) Send("Status: " + run.errorStatus);
    if (!HeaderSent) SendHeader();
    const std::string exePath = HtmlEscape(Request.ExePath);
    Send("<html><head><title>Error in " + exePath + "</title>");
    Send("<h1>Error in " + exePath + "</h1>");
    Send("An internal error has occurred in " + exePath + ".<br>");
    Send("<b>Function:</b>" + std::string(function) + "<br>");
    Send("<b>Error info:</b>" + info);
    Send("<i>Please</i> note what you were doing when this problem occurred, ");
    Send("so we can identify and correct it.  Write down the Web page you were using, ");
    Send("any data you may have entered into a form or search box, and ");
    Send("anything else that may help us duplicate the problem.  Then contact ");
    Send("the administrator of this service.");
    Send("</body></html>");
    EndRun(1);
}

void ReportFailure(std::string_view label, const platform::Failure& failure) {
    std::string& info = run.ErrorInfo;
    if (failure.number == ERR_UNKNOWN_FORM_FIELD) {
        info += std::to_string(failure.number) + " Unknown form field";
    } else {
        info += "Error: " + std::to_string(failure.number) + " - " + HtmlEscape(failure.description);
    }
    info = "<li>Function: " + std::string(label) + "<li>" + info + "</ul>";
    SendErrorPage(label, info);
}

} // namespace cgi

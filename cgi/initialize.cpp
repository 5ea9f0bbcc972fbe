/*
 * Starts a run: each Initialize overload resets the run's state, fills in Request either from the
 * process or from a given source, then DecodeForm chooses the decoder by method and content type.
 * The work runs inside Guarded, so a failure ends the run with the error page. DecodeForm reads
 * Request, so it must come after the request is captured.
 */
#include "cgi/initialize.h"

#include "cgi/accept_types.h"
#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/multipart.h"
#include "cgi/output.h"
#include "cgi/run.h"
#include "cgi/run_state.h"
#include "cgi/text.h"
#include "platform/environment.h"
#include "platform/message_box.h"

namespace cgi {
namespace {

// The start-up's last steps: the accepted media types, then the form input by method.
void DecodeForm() {
    // WebSiteAccept runs before ParseAcceptInfo only when the server software name contains
    // "website", in any case.
    if (LowerCase(Request.ServerSoftware).find("website") != std::string::npos) WebSiteAccept();
    ParseAcceptInfo();

    const std::string method = LowerCase(Request.RequestMethod);
    if (method == "get") {
        ParseQueryString(Request.QueryString);
    } else if (method == "post") {
        // The url-encoded type is compared without regard to case, whereas the multipart test is
        // case-sensitive and needs the ";" after the type.
        if (LowerCase(Request.ContentType) == "application/x-www-form-urlencoded") {
            GetURLEncodedInut();
        } else if (Request.ContentType.starts_with("multipart/form-data;")) {
            DecodeMultiPart();
        } else {
            SendHeader();
            Send("<html><body>Unhandled content type:<br>");
            Send(HtmlEscape(Request.ContentType) + "</body></html>");
            EndRun(0);
        }
    } else {
        SendHeader();
        Send("Unhandled method");
        EndRun(0);
    }
}

} // namespace

void ShowInteractiveNotice() {
    platform::ShowMessageBox("This is a CGI program for the Web Server.", "CGI", platform::MessageIcon::Stop);
}

void Initialize() {
    Guarded("Initialize", [] {
        ResetRun();
        run.StdIn = platform::GetStdHandle(platform::StdStream::Input);
        run.StdOut = platform::GetStdHandle(platform::StdStream::Output);
        GetEnvironmentVariables();
        // ExePath is set before DecodeForm because the multipart decoder takes the upload folder's
        // drive from it.
        run.Request.ExePath = platform::ExeFolder() + "\\" + platform::ExeName() + ".exe";
        DecodeForm();
    });
}

void Initialize(const RequestSource& source) {
    Guarded("Initialize", [&] {
        ResetRun();
        CaptureRequest(source);
        DecodeForm();
    });
}

} // namespace cgi

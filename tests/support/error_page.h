// The error page as the request layer writes it, for tests that compare
// whole responses byte for byte.
#pragma once

#include <string>

namespace testing_support {

// The whole page for `exePath` (as the page names it), the failing `function`
// and the error text `info`, pasted as it is; the content-type header first
// unless the response had written it before.
inline std::string ErrorPage(const std::string& exePath, const std::string& function, const std::string& info,
                             bool withHeader = true) {
    std::string page = withHeader ? "Content-type: text/html\r\n\r\n" : "";
    page += "<html><head><title>Error in " + exePath + "</title>\r\n";
    page += "<h1>Error in " + exePath + "</h1>\r\n";
    page += "An internal error has occurred in " + exePath + ".<br>\r\n";
    page += "<b>Function:</b>" + function + "<br>\r\n";
    page += "<b>Error info:</b>" + info + "\r\n";
    page += "<i>Please</i> note what you were doing when this problem occurred, \r\n";
    page += "so we can identify and correct it.  Write down the Web page you were using, \r\n";
    page += "any data you may have entered into a form or search box, and \r\n";
    page += "anything else that may help us duplicate the problem.  Then contact \r\n";
    page += "the administrator of this service.\r\n";
    page += "</body></html>\r\n";
    return page;
}

// The error text of the uniform handler for a failure reported under `label`.
inline std::string FailureInfo(const std::string& label, int number, const std::string& description) {
    return "<li>Function: " + label + "<li>Error: " + std::to_string(number) + " - " + description + "</ul>";
}

} // namespace testing_support

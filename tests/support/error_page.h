// The error page as the request layer writes it: the whole page, for tests
// that compare responses byte for byte, and its parts, for tests (and fuzz
// targets) that look at pages they cannot foresee whole.
#pragma once

#include <string>
#include <string_view>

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

// The label the page names: the text between "<b>Function:</b>" and the next
// "<br>"; "" when `output` holds no error page.
inline std::string PageFunction(const std::string& output) {
    constexpr std::string_view tag = "<b>Function:</b>";
    const size_t at = output.find(tag);
    if (at == std::string::npos) return "";
    const size_t from = at + tag.size();
    const size_t to = output.find("<br>", from);
    return to == std::string::npos ? "" : output.substr(from, to - from);
}

// The error info the page shows, as the page was given it (it may span
// lines); "" when `output` holds no error page.
inline std::string PageErrorInfo(const std::string& output) {
    constexpr std::string_view tag = "<b>Error info:</b>";
    const size_t at = output.find(tag);
    if (at == std::string::npos) return "";
    const size_t from = at + tag.size();
    const size_t to = output.find("\r\n<i>Please</i> note what you were doing", from);
    return to == std::string::npos ? "" : output.substr(from, to - from);
}

// The error page in `output` (from its "<html>" on, after whatever the
// application wrote before it) with its own tags, and those of the
// application's page frame, taken out: data pasted into the page is escaped,
// so no "<" or ">" may remain.
inline std::string PageWithoutItsTags(const std::string& output) {
    const size_t start = output.find("<html>");
    std::string rest = start == std::string::npos ? output : output.substr(start);
    for (const std::string_view tag : {"<html>", "</html>", "<head>", "<title>", "</title>", "<h1>", "</h1>", "<br>", "<b>",
                                       "</b>", "<li>", "</ul>", "<i>", "</i>", "</body>",
                                       // The application's page frame, before an error page that follows it.
                                       "<HTML>", "<HEAD>", "<TITLE>", "</TITLE>", "</HEAD>", "</BODY>", "</HTML>"}) {
        for (size_t at = rest.find(tag); at != std::string::npos; at = rest.find(tag, at)) rest.erase(at, tag.size());
    }
    return rest;
}

} // namespace testing_support

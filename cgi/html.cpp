/*
 * Escapes the four HTML-special characters in text pasted into pages, either appended to a
 * caller's buffer or returned as a new string built the same way.
 */
#include "cgi/html.h"

namespace cgi {

void AppendHtmlEscaped(std::string& out, std::string_view text) {
    // Runs of bytes that need no escape are appended whole.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '&' && c != '<' && c != '>' && c != '"') continue;
        out.append(text.substr(start, i - start));
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += "&quot;"; break;
        }
        start = i + 1;
    }
    // Appends the run after the last special character, or all of `text` when none occurs: "a<b"
    // gives "a", then "&lt;", then "b".
    out.append(text.substr(start));
}

std::string HtmlEscape(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    AppendHtmlEscaped(result, text);
    return result;
}

} // namespace cgi

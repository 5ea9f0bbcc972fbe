#include "cgi/html.h"

namespace cgi {

std::string HtmlEscape(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // Runs of bytes that need no escape are appended whole.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '&' && c != '<' && c != '>' && c != '"') continue;
        result.append(text.substr(start, i - start));
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        default: result += "&quot;"; break;
        }
        start = i + 1;
    }
    result.append(text.substr(start));
    return result;
}

} // namespace cgi

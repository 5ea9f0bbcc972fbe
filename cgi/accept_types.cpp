/*
 * Builds and splits the list of accepted media types. WebSiteAccept reads every line of the file
 * named by run.Request.HttpAccept and puts the lines back into that same field, joined by ", ".
 * ParseAcceptInfo splits Request.HttpAccept at commas and appends each item to run.AcceptTypes as
 * a type and its parameters. Each body runs inside Guarded under its own name.
 */
#include "cgi/accept_types.h"

#include "cgi/error_page.h"
#include "cgi/request.h"
#include "cgi/run_state.h"
#include "cgi/text.h"
#include "platform/file_slots.h"

namespace cgi {

void WebSiteAccept() {
    Guarded("WebSiteAccept", [] {
        std::string& list = run.Request.HttpAccept;
        const int16_t slot = platform::FreeFile();
        // Before this point the field names the file to read; after the loop it holds the joined
        // lines, and an empty file leaves it empty.
        platform::OpenForInput(slot, list);
        list.clear();
        std::string line;
        while (platform::LineInput(slot, line)) {
            if (list.empty()) {
                list = line;
            } else {
                list += ", ";
                list += line;
            }
        }
        platform::CloseSlot(slot);
    });
}

void ParseAcceptInfo() {
    Guarded("ParseAcceptInfo", [] {
        std::string_view rest = Request.HttpAccept;
        while (!rest.empty()) {
            rest = TrimBlanks(rest);
            std::string_view item = rest;
            if (const size_t comma = rest.find(','); comma != std::string_view::npos) {
                item = rest.substr(0, comma);
                // Trimmed at once, so that a trailing comma with blanks after it ends the list.
                rest = TrimBlanks(rest.substr(comma + 1));
            } else {
                rest = {};
            }
            std::string_view type = item;
            // An item without ';' gets "Yes" as its parameters: "image/png" gives (image/png,
            // Yes), while "text/html;q=0.9" gives (text/html, q=0.9).
            std::string_view params = "Yes";
            if (const size_t semicolon = item.find(';'); semicolon != std::string_view::npos) {
                type = item.substr(0, semicolon);
                params = item.substr(semicolon + 1);
            }
            // An empty item, as between two adjacent commas in "a,,b", is still appended, with an
            // empty type and "Yes".
            run.AcceptTypes.Append(NameValue{std::string(TrimBlanks(type)), std::string(TrimBlanks(params))});
        }
    });
}

} // namespace cgi

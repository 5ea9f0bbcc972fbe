#include "admin/extras/frame.h"

#include "admin/page_addresses.h"
#include "admin/plain/page_frame.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "platform/errors.h"

namespace admin {

void SendExtrasPageStart(std::string_view title, std::string_view heading) {
    SendPageHeader(title);
    cgi::Send("<center><h1>" + cgi::HtmlEscape(heading) + "</h1></center><HR>");
}

void SendExtrasPageEnd() {
    cgi::Send("<HR>");
    cgi::Send(PageLink("", "Back to the menu"));
    SendPageFooter();
}

std::string PageLink(std::string_view query, std::string_view text) {
    std::string link = "<a href=\"" + std::string(ProgramAddress);
    if (!query.empty()) {
        link += '?';
        link += cgi::HtmlEscape(query);
    }
    return link + "\">" + cgi::HtmlEscape(text) + "</a>";
}

std::string AccountQuery(std::string_view field, std::string_view name) {
    return std::string(field) + "=" + cgi::Escape(name);
}

std::string BoldName(std::string_view name) { return "<B>" + cgi::HtmlEscape(name) + "</B>"; }

std::string FieldValue(std::string_view name) {
    return cgi::FieldPresent(name) ? cgi::GetSmallField(name) : std::string();
}

std::string HiddenField(std::string_view name, std::string_view value) {
    return "<INPUT TYPE=\"hidden\" NAME=\"" + cgi::HtmlEscape(name) + "\" VALUE=\"" + cgi::HtmlEscape(value) + "\">";
}

void RefuseForgedForm(const std::string& what) {
    throw platform::Failure(platform::ERR_INVALID_ARGUMENT,
                            "The form " + what + ": it was not made by this program; the account file was not changed");
}

} // namespace admin

#include "admin/extras/frame.h"

#include "accounts/installation.h"
#include "admin/page_addresses.h"
#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "cgi/request.h"
#include "cgi/text.h"
#include "platform/code_page.h"
#include "platform/errors.h"

#include <array>

namespace admin {

namespace {

std::string_view StatusLine(PageStatus status) {
    switch (status) {
    case PageStatus::Ok: return "";
    case PageStatus::BadInput: return "Status: 400 Bad Request";
    case PageStatus::Forbidden: return "Status: 403 Forbidden";
    case PageStatus::Conflict: return "Status: 409 Conflict";
    }
    return "";
}

// Whether the request's form was posted by a page that says it posts UTF-8.
bool PostedAsUtf8() {
    if (!cgi::FieldPresent("_charset_")) return false;
    return cgi::EqualsIgnoringCase(cgi::GetSmallField("_charset_"), "UTF-8");
}

} // namespace

void SendExtrasPageStart(std::string_view title, std::string_view heading, PageStatus status) {
    cgi::HoldOutput();
    const std::string_view statusLine = StatusLine(status);
    const std::array<std::string_view, 1> fields{statusLine};
    cgi::SendResponseHeader("text/html; charset=UTF-8",
                            statusLine.empty() ? std::span<const std::string_view>() : std::span<const std::string_view>(fields));
    cgi::Send("<!DOCTYPE html>");
    cgi::Send("<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>" + Html(title) + "</title></head>");
    cgi::Send("<body BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" ALINK=\"#0000FF\" VLINK=\"#25CF1D\">");
    cgi::Send("<main>");
    cgi::Send("<center><h1>" + Html(heading) + "</h1></center><HR>");
}

void SendExtrasPageEnd(std::string_view menuQuery) {
    cgi::Send("</main>");
    cgi::Send("<nav><HR>" + PageLink(menuQuery, "Back to the menu") + "</nav>");
    cgi::Send("</body></html>");
}

std::string Html(std::string_view stored) { return cgi::HtmlEscape(platform::code_page::Utf8FromAnsi(stored)); }

std::string PageLink(std::string_view query, std::string_view text) {
    std::string link = "<a href=\"" + std::string(ProgramAddress);
    if (!query.empty()) {
        link += '?';
        link += cgi::HtmlEscape(query);
    }
    return link + "\">" + Html(text) + "</a>";
}

std::string AccountQuery(std::string_view field, std::string_view name) {
    return std::string(field) + "=" + cgi::Escape(platform::code_page::Utf8FromAnsi(name));
}

std::string BoldName(std::string_view name) { return "<B>" + Html(name) + "</B>"; }

std::string HiddenField(std::string_view name, std::string_view value) {
    return "<INPUT TYPE=\"hidden\" NAME=\"" + cgi::HtmlEscape(name) + "\" VALUE=\"" + Html(value) + "\">";
}

std::string CharsetField() { return "<INPUT TYPE=\"hidden\" NAME=\"_charset_\" VALUE=\"\">"; }

FieldText FieldTextOf(std::string_view name) {
    FieldText text;
    if (!cgi::FieldPresent(name)) return text;
    text.Typed = cgi::GetSmallField(name);
    const bool post = cgi::EqualsIgnoringCase(cgi::Request.RequestMethod, "POST");
    if (post && !PostedAsUtf8()) {
        // An older page's form, or a script: the code page's own bytes.
        text.Stored = text.Typed;
        text.Typed = platform::code_page::Utf8FromAnsi(text.Stored);
        return text;
    }
    std::string unheld;
    if (std::optional<std::string> stored = platform::code_page::AnsiFromUtf8(text.Typed, &unheld)) {
        text.Stored = std::move(*stored);
    } else if (post || unheld.size() > 1) {
        // A character the code page cannot hold (one byte alone is no UTF-8: see below).
        text.Unheld = unheld;
    } else {
        // A link of an older release: the name's bytes as they are.
        text.Stored = text.Typed;
        text.Typed = platform::code_page::Utf8FromAnsi(text.Stored);
    }
    return text;
}

std::string FieldValue(std::string_view name) {
    FieldText text = FieldTextOf(name);
    return text.Unheld.empty() ? std::move(text.Stored) : std::move(text.Typed);
}

std::string Count(size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string KeyList(const std::vector<std::string>& keys) {
    std::string list;
    for (const std::string& key : keys) {
        if (!list.empty()) list += ", ";
        list += key;
    }
    return list;
}

std::string MenuStateQuery() {
    std::string query;
    for (const std::string_view field : MenuStateFields) {
        const FieldText text = FieldTextOf(field);
        if (text.Typed.empty()) continue;
        if (!query.empty()) query += '&';
        query += std::string(field) + "=" + cgi::Escape(text.Typed);
    }
    return query;
}

std::string MenuStateHiddenFields() {
    std::string fields;
    for (const std::string_view field : MenuStateFields) {
        const FieldText text = FieldTextOf(field);
        if (text.Typed.empty()) continue;
        fields += "<INPUT TYPE=\"hidden\" NAME=\"" + std::string(field) + "\" VALUE=\"" + cgi::HtmlEscape(text.Typed) + "\">";
    }
    return fields;
}

platform::Failure Explained(const platform::Failure& failure) {
    // A failure in words of its own (a refusal of what was sent, a failure
    // that names its path) already says what is wrong.
    if (failure.description != platform::ErrorDescription(failure.number)) return failure;
    return {failure.number, failure.description + ": " + accounts::AccountFile() + ". To find what is missing, run \"morvane-accounts check\" as the web "
                                          "server's account: it tests each thing the program needs and says what to do"};
}

void RefuseForgedForm(const std::string& what) {
    cgi::SetErrorPageStatus("400 Bad Request");
    throw platform::Failure(platform::ERR_INVALID_ARGUMENT,
                            "The form " + what + ": it was not made by this program; the account file was not changed");
}

} // namespace admin

// The frame of the extras' pages and the links and fields they share.
//
// The extras' pages are UTF-8 (said in the header and in the page, and their
// forms post UTF-8 with a _charset_ field the browser fills in), while the
// account file holds text in its single-byte code page: every stored text
// goes out through Html/PageLink/AccountQuery/HiddenField, converted, and
// every field comes in through FieldText/FieldValue, converted back. A page
// is composed whole before its first byte goes out (cgi::HoldOutput), so a
// failure shows the error page alone.
#pragma once

#include "platform/errors.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace admin {

// HTTP statuses a page of the extras answers with besides 200.
enum class PageStatus {
    Ok = 200,
    BadInput = 400,  // a mistake in what was typed: the form again
    Forbidden = 403, // a post from elsewhere
    Conflict = 409,  // a change made meanwhile: stale or conflicting
};

// The header (with `status` unless Ok), the doctype, the head with `title`,
// the body, `heading` as the page's first line, and the start of its main
// part. Holds the run's output from here to the run's end.
void SendExtrasPageStart(std::string_view title, std::string_view heading, PageStatus status = PageStatus::Ok);

// The end of the main part, the link back to the menu (`menuQuery`, the
// menu's own query: its page and search) and the end of the page.
void SendExtrasPageEnd(std::string_view menuQuery = "");

// Stored text (the account file's code page) as HTML text in UTF-8, escaped.
std::string Html(std::string_view stored);

// "<a href=\"<program>?<query>\">text</a>", the query's "&" written "&amp;"
// and `text` (stored text) converted and escaped; an empty query links the menu.
std::string PageLink(std::string_view query, std::string_view text);

// "<field>=<name>", a query that names an account: the name in UTF-8,
// URL-encoded.
std::string AccountQuery(std::string_view field, std::string_view name);

// "<B>name</B>", converted and escaped.
std::string BoldName(std::string_view name);

// A hidden form field holding stored text.
std::string HiddenField(std::string_view name, std::string_view value);

// The fields every form of the extras carries: the one the browser fills
// with the encoding it posts in.
std::string CharsetField();

// A form field's text, as the account file holds text.
struct FieldText {
    std::string Stored; // converted to the account file's code page; "" when it cannot be
    std::string Typed;  // as the browser sent it (UTF-8 from the extras' own pages), to show again
    std::string Unheld; // the first character the code page cannot hold (UTF-8), "" when none
};

// The field `name` ("" when the request has none). A post from the extras'
// forms (its _charset_ says UTF-8) is converted exactly; a post without
// _charset_ (a page of an older release, a script) is taken as the code page's
// bytes; a query's value is converted when it is UTF-8 (the pages' links
// are) and taken as it is otherwise (links of an older release).
FieldText FieldTextOf(std::string_view name);

// FieldTextOf(name).Stored; a value holding a character the code page cannot
// hold is given as sent, so that it matches no stored name.
std::string FieldValue(std::string_view name);

// "1 account", "3 accounts": `count` and the word for it.
std::string Count(size_t count, std::string_view one, std::string_view many);

// Key names as a page lists them: "Group, HomeDir".
std::string KeyList(const std::vector<std::string>& keys);

// Where the menu was: its search (find=), its filter (show=), its page
// (page=) and page size (size=). The menu's links to an account carry them,
// the account's forms keep them in hidden fields, and the way back to the
// menu leads there again.
inline constexpr std::array<std::string_view, 4> MenuStateFields{"find", "show", "page", "size"};

// The request's menu state as a query ("find=x&page=3", UTF-8,
// URL-encoded): the fields of MenuStateFields it carries, non-empty; "" for
// the menu's first page.
std::string MenuStateQuery();

// The request's menu state as hidden fields of a form.
std::string MenuStateHiddenFields();

// `failure` as the extras' error page shows it: a failure of the system
// that names no path gets the account file's, and every one says what to
// check (the command line's check). A refusal of what was sent stays as it is.
platform::Failure Explained(const platform::Failure& failure);

// Ends a post whose hidden fields no form of this program carries (only a
// hand-made post gets them wrong) with the error page: "The form " `what`
// and that the account file was not changed.
[[noreturn]] void RefuseForgedForm(const std::string& what);

} // namespace admin

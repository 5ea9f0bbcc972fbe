/*
 * Builds the accounts menu. The find text, enable filter, page and page size are read from the
 * query into a MenuState, and ListAccounts is asked for one page. The page then shows the search
 * form, a count line, filter links, the table and page links. MenuQuery rebuilds the query for
 * every filter and page link from the same state, leaving defaults out, so links keep the search
 * and size. The table sits in a POST form for a bulk change, with the menu state in hidden fields
 * and in each edit link. A find text longer than any account name stops before the account file is
 * read.
 */
#include "admin/extras/menu.h"

#include "accounts/account_file.h"
#include "accounts/keys.h"
#include "admin/extras/account_form.h"
#include "admin/extras/bulk.h"
#include "admin/extras/frame.h"
#include "admin/extras/restore.h"
#include "admin/page_addresses.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/output.h"

#include <algorithm>
#include <charconv>

namespace admin {

using namespace accounts;

namespace {

// A number of at most nine digits; nullopt for anything else.
std::optional<size_t> SmallNumber(const std::string& text) {
    size_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // Unlike the history's page check, zero is accepted here; RequestedMenuState turns it into
    // page 1. "0" gives 0, while "" and "5x" give nullopt.
    if (text.empty() || text.size() > 9 || error != std::errc() || stop != end) return std::nullopt;
    return number;
}

// "1 account", but "0 accounts" and "2 accounts".
std::string Accounts(size_t count) { return std::to_string(count) + (count == 1 ? " account" : " accounts"); }

// The menu's own query for `page` (find, show and size kept, "" for the defaults).
std::string MenuQuery(const MenuState& state, size_t page) {
    std::string query;
    const auto add = [&](std::string_view part) {
        if (!query.empty()) query += '&';
        query += part;
    };
    // The find text is read again from the request as typed, not taken from state.Find, which
    // holds the account file's text. The link therefore carries what the user entered.
    if (const FieldText find = FieldTextOf("find"); !find.Typed.empty()) add("find=" + cgi::Escape(find.Typed));
    // Each default is left out: show all, page 1 and size 500 give "", and page 2 of the enabled
    // accounts gives "show=enabled&page=2".
    if (state.Show != EnableFilter::All) add("show=" + std::string(FilterName(state.Show)));
    if (page != 1) add("page=" + std::to_string(page));
    if (state.Size != DefaultMenuPageSize) add("size=" + std::to_string(state.Size));
    return query;
}

std::string Option(std::string_view value, std::string_view text, bool chosen) {
    return "<OPTION VALUE=\"" + std::string(value) + "\"" + (chosen ? " SELECTED" : "") + ">" + std::string(text) + "</OPTION>";
}

void SendSearchForm(const MenuState& state) {
    cgi::Send("<FORM METHOD=\"GET\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">");
    cgi::Send("<label for=\"find\">Find accounts whose name holds:</label> <INPUT TYPE=\"text\" NAME=\"find\" ID=\"find\" "
              "SIZE=\"30\" MAXLENGTH=\"255\" VALUE=\"" + Html(state.Find) + "\">");
    std::string show = "<label for=\"show\">Show:</label> <SELECT NAME=\"show\" ID=\"show\">";
    // The option values are the same names RequestedMenuState reads back.
    for (const EnableFilter filter : {EnableFilter::All, EnableFilter::Enabled, EnableFilter::Disabled})
        show += Option(FilterName(filter), std::string(FilterName(filter)) + " accounts", filter == state.Show);
    cgi::Send(show + "</SELECT>");
    std::string size = "<label for=\"size\">Accounts a page:</label> <SELECT NAME=\"size\" ID=\"size\">";
    // Only the sizes of MenuPageSizes are offered, the same list RequestedMenuState accepts.
    for (const size_t n : MenuPageSizes) size += Option(std::to_string(n), std::to_string(n), n == state.Size);
    cgi::Send(size + "</SELECT> <INPUT TYPE=\"SUBMIT\" VALUE=\"Find\">");
    cgi::Send("</FORM>");
}

std::string CountLine(const MenuState& state, const AccountListing& listing) {
    // With no search and no filter the line gives only the total. Otherwise it reads like "12 of
    // 340 accounts have "ab" in their name and are enabled."
    if (state.Find.empty() && state.Show == EnableFilter::All) return "<P>" + Accounts(listing.Accounts) + ".</P>";
    std::string which;
    if (!state.Find.empty()) which = " have &quot;" + Html(state.Find) + "&quot; in their name";
    if (state.Show != EnableFilter::All)
        which += std::string(which.empty() ? " are " : " and are ") + std::string(FilterName(state.Show));
    return "<P>" + std::to_string(listing.Listed) + " of " + Accounts(listing.Accounts) + which + ".</P>";
}

// The filter as links, the search and the page size kept; each leads to its
// first page (a page number of another list would mean nothing there).
std::string FilterLinks(const MenuState& state) {
    std::string links = "<P>Show: ";
    for (const EnableFilter filter : {EnableFilter::All, EnableFilter::Enabled, EnableFilter::Disabled}) {
        // The separator goes before every entry but the first, and All comes first.
        if (filter != EnableFilter::All) links += " - ";
        const std::string name(FilterName(filter));
        if (filter == state.Show) {
            links += "<B aria-current=\"true\">" + name + "</B>";
        } else {
            // The copy changes only the filter, and page 1 is passed, dropping the current page.
            MenuState other = state;
            other.Show = filter;
            links += PageLink(MenuQuery(other, 1), name);
        }
    }
    return links + "</P>";
}

// First, previous, the pages around this one, next, last.
std::string PageLinks(const MenuState& state, const AccountListing& listing) {
    // Rounds up: 1201 listed at 500 a page gives 3 pages.
    const size_t pages = (listing.Listed + state.Size - 1) / state.Size;
    const size_t current = listing.Page;
    std::vector<std::string> parts;
    // First and Previous appear only from page 2 on; Next and Last appear only before the last
    // page.
    if (current > 1) {
        parts.push_back(PageLink(MenuQuery(state, 1), "First"));
        parts.push_back(PageLink(MenuQuery(state, current - 1), "Previous"));
    }
    // Up to two pages show on each side: page 5 of 9 shows 3 to 7. Page 3 shows 1 to 5, since from
    // stays 1 for pages up to 3. Page 9 shows 7 to 9.
    const size_t from = current > 3 ? current - 2 : 1;
    const size_t to = std::min(pages, current + 2);
    std::string numbers;
    for (size_t page = from; page <= to; ++page) {
        if (!numbers.empty()) numbers += ' ';
        numbers += page == current ? "<B aria-current=\"page\">" + std::to_string(page) + "</B>"
                                   : PageLink(MenuQuery(state, page), std::to_string(page));
    }
    parts.push_back(numbers);
    if (current < pages) {
        parts.push_back(PageLink(MenuQuery(state, current + 1), "Next"));
        parts.push_back(PageLink(MenuQuery(state, pages), "Last"));
    }
    std::string links = "<nav aria-label=\"Pages\"><P>Pages: ";
    for (size_t n = 0; n < parts.size(); ++n) links += (n == 0 ? "" : " - ") + parts[n];
    return links + "</P></nav>";
}

// An account's value as the edit form shows it: the key's default when empty.
std::string_view Shown(const Account& account, size_t key) {
    const std::string& value = account.Values[key];
    // Matches what the edit form would show, so an empty value reads as the key's default.
    return value.empty() ? AccountKeys[key].EditDefault : std::string_view(value);
}

void SendTable(const AccountListing& listing) {
    // Computed once and appended to each edit link, so the edit form can lead back to this same
    // menu page.
    const std::string state = MenuStateQuery();
    // First counts from 0: First 500 with 200 shown reads "Accounts 501 to 700 of ...".
    cgi::Send("<TABLE BORDER=\"1\"><CAPTION>Accounts " + std::to_string(listing.First + 1) + " to " +
              std::to_string(listing.First + listing.Shown.size()) + " of " + std::to_string(listing.Listed) +
              "</CAPTION>");
    cgi::Send("<TR><TH scope=\"col\">Change</TH><TH scope=\"col\">Account</TH><TH scope=\"col\">Enable</TH>"
              "<TH scope=\"col\">Group</TH><TH scope=\"col\">HomeDir</TH></TR>");
    size_t row = 0;
    for (const Account& account : listing.Shown) {
        // Row numbers restart at 1 on each page, so checkbox names are BulkAccountPrefix followed
        // by 1, 2, and so on. The account's name is the box's value.
        ++row;
        std::string query = AccountQuery("edit", account.Name);
        if (!state.empty()) query += "&" + state;
        cgi::Send("<TR><TD><INPUT TYPE=\"checkbox\" NAME=\"" + std::string(BulkAccountPrefix) + std::to_string(row) +
                  "\" VALUE=\"" + Html(account.Name) + "\" aria-label=\"Change " + Html(account.Name) + "\"></TD><TD>" +
                  PageLink(query, account.Name) + "</TD><TD>" + Html(Shown(account, EnableKey)) + "</TD><TD>" +
                  Html(account.Values[2]) + "</TD><TD>" + Html(account.Values[3]) + "</TD></TR>");
    }
    cgi::Send("</TABLE>");
}

} // namespace

std::string_view FilterName(EnableFilter filter) {
    switch (filter) {
    case EnableFilter::All: return "all";
    case EnableFilter::Enabled: return "enabled";
    case EnableFilter::Disabled: return "disabled";
    }
    // Reached for a value outside the three named ones, which falls back to "all".
    return "all";
}

MenuState RequestedMenuState() {
    MenuState state;
    state.Find = FieldValue("find");
    const std::string show = FieldValue("show");
    // Any other show value, including none, leaves the default All.
    if (show == "enabled") state.Show = EnableFilter::Enabled;
    else if (show == "disabled") state.Show = EnableFilter::Disabled;
    const std::optional<size_t> page = SmallNumber(FieldValue("page"));
    // Page 0 and unreadable numbers become page 1.
    state.Page = page && *page > 0 ? *page : 1;
    const std::optional<size_t> size = SmallNumber(FieldValue("size"));
    // A size not in MenuPageSizes, e.g. 75, leaves the default 500.
    if (size && std::find(MenuPageSizes.begin(), MenuPageSizes.end(), *size) != MenuPageSizes.end()) state.Size = *size;
    return state;
}

void SendAccountMenu() {
    const MenuState state = RequestedMenuState();

    SendExtrasPageStart("Morvane WWW", "Morvane WWW");
    cgi::Send("<a href=\"" + std::string(ProgramAddress) + "?view=add\">Add Morvane FTP Account</a> - " +
              PageLink("view=history", "History of changes") + " - " +
              PageLink(RestoreListQuery(), "Backups and restore") + " - " + PageLink("view=export", "Export to CSV") + " - " +
              PageLink("view=import", "Import from CSV") + "<BR>");
    SendSearchForm(state);

    // Checked before ListAccounts, so the account file is not read for a search that no name can
    // match.
    if (state.Find.size() > LongestAccountName) {
        // No name can hold it: nothing is read, nothing listed.
        cgi::Send("<P>Nothing was searched: the text to find has " + std::to_string(state.Find.size()) +
                  " characters, and an account name has at most " + std::to_string(LongestAccountName) +
                  ". Search for a shorter part of the name.</P>");
        SendExtrasPageEnd();
        return;
    }
    const AccountListing listing = ListAccounts({state.Find, state.Show, state.Page, state.Size});
    cgi::Send(CountLine(state, listing));
    cgi::Send(FilterLinks(state));
    // With no rows there is no form and no page links; the count line has already said so.
    if (listing.Shown.empty()) {
        SendExtrasPageEnd();
        return;
    }
    // The POST carries bulk-preview as its action plus the menu's state in hidden fields, so the
    // next page can return to this menu page.
    cgi::Send("<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" +
              CharsetField() + HiddenField(ActionField, "bulk-preview") + MenuStateHiddenFields());
    SendTable(listing);
    // Page links appear only when the listing spans more than one page.
    if (listing.Listed > state.Size) cgi::Send(PageLinks(state, listing));
    // SendBulkChoice gets the count of all listed accounts, not of the rows shown on this page.
    SendBulkChoice(listing.Listed);
    cgi::Send("</FORM>");
    SendExtrasPageEnd();
}

} // namespace admin

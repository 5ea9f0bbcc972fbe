#include "admin/extras/menu.h"

#include "accounts/name_search.h"

#include "accounts/account_file.h"
#include "accounts/keys.h"
#include "admin/extras/frame.h"
#include "admin/page_addresses.h"
#include "admin/plain/page_frame.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "cgi/text.h"
#include "profile/profile.h"

#include <algorithm>
#include <charconv>

namespace admin {

using namespace accounts;

namespace {

// The page asked for; 1 for a page= that is no number of at most nine digits.
size_t RequestedPage(const std::string& text) {
    size_t page = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, page);
    if (text.empty() || text.size() > 9 || error != std::errc() || stop != end || page == 0) return 1;
    return page;
}

std::string Accounts(size_t count) { return std::to_string(count) + (count == 1 ? " account" : " accounts"); }

std::string MenuQuery(std::string_view find, size_t page) {
    std::string query;
    if (!find.empty()) query = AccountQuery("find", find) + "&";
    return query + "page=" + std::to_string(page);
}

} // namespace

bool ListedBefore(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t n = 0; n < common; ++n) {
        const auto x = static_cast<unsigned char>(cgi::LowerAscii(a[n]));
        const auto y = static_cast<unsigned char>(cgi::LowerAscii(b[n]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::vector<std::string_view> PageOfNames(const profile::SectionNames& names, std::vector<uint32_t>& listed,
                                          size_t page, size_t& first) {
    const size_t pages = std::max<size_t>(1, (listed.size() + AccountsPerPage - 1) / AccountsPerPage);
    page = std::min(page, pages);
    first = (page - 1) * AccountsPerPage;
    const size_t last = std::min(first + AccountsPerPage, listed.size());
    const auto before = [&](uint32_t a, uint32_t b) { return ListedBefore(names[a], names[b]); };
    // Only the page's own names need their order: the others are only parted from them.
    const auto begin = listed.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = listed.begin() + static_cast<std::ptrdiff_t>(last);
    if (begin != listed.end()) std::nth_element(listed.begin(), begin, listed.end(), before);
    if (end != listed.end()) std::nth_element(begin, end, listed.end(), before);
    std::sort(begin, end, before);
    std::vector<std::string_view> shown;
    for (auto number = begin; number != end; ++number) shown.push_back(names[*number]);
    return shown;
}

void SendAccountMenu() {
    const std::string find = FieldValue("find");
    const size_t page = RequestedPage(FieldValue("page"));

    SendExtrasPageStart("Morvane WWW", "Morvane WWW");
    cgi::Send("<a href=\"" + std::string(ProgramAddress) + "?view=add\">Add Morvane FTP Account</a> - " +
              PageLink("view=history", "History of changes") + " - " + PageLink("view=export", "Export to CSV") + " - " +
              PageLink("view=import", "Import from CSV") + "<BR>");
    cgi::Send("<FORM METHOD=\"GET\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">");
    cgi::Send("Find accounts whose name holds: <INPUT TYPE=\"text\" NAME=\"find\" SIZE=\"30\" MAXLENGTH=\"255\" VALUE=\"" +
              Html(find) + "\"> <INPUT TYPE=\"SUBMIT\" VALUE=\"Find\">");
    cgi::Send("</FORM>");

    if (find.size() > LongestAccountName) {
        // No name can hold it: nothing is read, nothing listed.
        cgi::Send("<P>Nothing was searched: the text to find has " + std::to_string(find.size()) +
                  " characters, and an account name has at most " + std::to_string(LongestAccountName) +
                  ". Search for a shorter part of the name.</P>");
        SendExtrasPageEnd();
        return;
    }
    const NameSearch search(find);

    // The accounts' names, and the numbers of those that match: ordering a
    // hundred thousand numbers costs far less than ordering as many strings.
    const profile::SectionNames sections = profile::GetProfileSectionNames(AccountFile());
    size_t total = 0;
    std::vector<uint32_t> listed;
    if (find.empty()) listed.reserve(sections.Size());
    for (size_t n = 0; n < sections.Size(); ++n) {
        if (!IsAccountSection(sections[n])) continue;
        const std::string_view name = AccountNameOf(sections[n]);
        if (name.empty()) continue; // no link can name it
        ++total;
        if (search.Holds(name)) listed.push_back(static_cast<uint32_t>(n));
    }

    if (find.empty()) cgi::Send("<P>" + Accounts(total) + ".</P>");
    else cgi::Send("<P>" + std::to_string(listed.size()) + " of " + Accounts(total) + " have &quot;" + Html(find) +
                   "&quot; in their name.</P>");

    const size_t matches = listed.size();
    size_t first = 0;
    const std::vector<std::string_view> shown = PageOfNames(sections, listed, page, first);
    if (matches > AccountsPerPage)
        cgi::Send("Accounts " + std::to_string(first + 1) + " to " + std::to_string(first + shown.size()) + " of " +
                  std::to_string(matches) + ":<BR>");
    if (!shown.empty()) cgi::Send("Edit a user:<BR>");
    // Every listed section's name starts with "USER=" (in one case or another),
    // so the sections' order is that of the accounts' names.
    for (const std::string_view section : shown) {
        const std::string_view name = AccountNameOf(section);
        cgi::Send(PageLink(AccountQuery("edit", name), name) + "<BR>");
    }

    if (matches > AccountsPerPage) {
        const size_t current = first / AccountsPerPage + 1;
        std::string links = "<P>";
        if (current > 1) links += PageLink(MenuQuery(find, current - 1), "Previous " + std::to_string(AccountsPerPage));
        if (current > 1 && first + shown.size() < matches) links += " - ";
        if (first + shown.size() < matches) links += PageLink(MenuQuery(find, current + 1), "Next " + std::to_string(AccountsPerPage));
        cgi::Send(links + "</P>");
    }
    SendExtrasPageEnd();
}

} // namespace admin

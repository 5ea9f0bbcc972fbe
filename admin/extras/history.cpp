/*
 * Builds the history page of recorded account changes. SendHistoryPage reads the account, user and
 * action filters and the page number from the query. An action outside HistoryActions gets the
 * filter form alone; otherwise one page of the audit log is read before any output. The form, the
 * table of entries and the newer/older links follow. Every link back to this page is rebuilt by
 * HistoryQuery from the same filter, so paging keeps the filter. Each row links its account's edit
 * form and the backup made before that change, matched by time against a list of backups read once
 * per page.
 */
#include "admin/extras/history.h"

#include "accounts/audit_log.h"
#include "accounts/backups.h"
#include "accounts/restore.h"
#include "accounts/time_stamps.h"
#include "admin/extras/frame.h"
#include "admin/extras/restore.h"
#include "admin/page_addresses.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "cgi/text.h"
#include "platform/code_page.h"

#include <algorithm>
#include <charconv>

namespace admin {

using namespace accounts;

namespace {

constexpr std::string_view AccountFilterField = "account";
constexpr std::string_view UserFilterField = "user";
constexpr std::string_view ActionFilterField = "action";
constexpr std::string_view HistoryPageField = "hpage";

// The page asked for; 1 for a page that is no number of at most nine digits.
size_t RequestedPage(const std::string& text) {
    size_t page = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, page);
    // Any failure gives page 1 rather than an error: "7" and "007" give 7, while "0", "12a" (stop
    // falls short of end), "" and a ten-digit text give 1. Nine digits stay below the largest
    // 32-bit size_t.
    if (text.empty() || text.size() > 9 || error != std::errc() || stop != end || page == 0) return 1;
    return page;
}

bool KnownAction(std::string_view action) {
    // The comparison is exact, so case counts: "Edit" is no known action.
    return std::find(HistoryActions.begin(), HistoryActions.end(), action) != HistoryActions.end();
}

// The history's query for `filter` and `page` (1 leaves the page out).
// (Appended piece by piece: g++ 12 misreads "&" + a temporary in release builds.)
std::string HistoryQuery(const AuditFilter& filter, size_t page) {
    // Starts with view=history so that SendExtrasPage routes the link back to this page.
    std::string query = "view=history";
    const auto add = [&](std::string_view field, std::string_view escapedValue) {
        query += '&';
        query += field;
        query += '=';
        query += escapedValue;
    };
    // Account and user are converted from the ANSI code page to UTF-8 before escaping, matching
    // the form's ACCEPT-CHARSET. The action needs no conversion: by the time a query is built it
    // is one of HistoryActions.
    if (!filter.Account.empty()) add(AccountFilterField, cgi::Escape(platform::code_page::Utf8FromAnsi(filter.Account)));
    if (!filter.User.empty()) add(UserFilterField, cgi::Escape(platform::code_page::Utf8FromAnsi(filter.User)));
    if (!filter.Action.empty()) add(ActionFilterField, cgi::Escape(filter.Action));
    // Page 1 is left out, so the "Newer" link from page 2 gives the same address as the unpaged
    // history.
    if (page > 1) add(HistoryPageField, std::to_string(page));
    return query;
}

std::string Cell(std::string_view html) { return "<TD>" + std::string(html) + "</TD>"; }

// A text field of the filter with its label.
std::string FilterField(std::string_view name, std::string_view label, std::string_view value) {
    // The id ties the label to its input, e.g. "history-account" for the account field.
    const std::string id = "history-" + std::string(name);
    return "<label for=\"" + id + "\">" + std::string(label) + "</label> <INPUT TYPE=\"text\" ID=\"" + id + "\" NAME=\"" +
           std::string(name) + "\" SIZE=\"20\" MAXLENGTH=\"255\" VALUE=\"" + Html(value) + "\">";
}

// The filter's form; `actionMistake` (HTML) is said of the action's choice, which then has the focus.
void SendFilterForm(const AuditFilter& filter, std::string_view actionMistake) {
    // A GET form puts the filter in the query string, so a filtered history can be linked. The
    // hidden view field routes the submit back to this page.
    cgi::Send("<FORM METHOD=\"GET\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" + CharsetField() +
              "<INPUT TYPE=\"hidden\" NAME=\"view\" VALUE=\"history\">");
    std::string select = "<label for=\"history-action\">Action:</label> <SELECT ID=\"history-action\" NAME=\"" +
                         std::string(ActionFilterField) + "\"";
    // The described-by id matches the paragraph sent after the choice when actionMistake is
    // non-empty, so the message is read with the field.
    if (!actionMistake.empty()) select += " aria-describedby=\"history-action-mistake\" autofocus";
    // An empty filter action selects "all", whose empty value adds no action= to any later query.
    select += "><OPTION VALUE=\"\"" + std::string(filter.Action.empty() ? " SELECTED" : "") + ">all</OPTION>";
    for (const std::string_view action : HistoryActions)
        select += "<OPTION VALUE=\"" + std::string(action) + "\"" + (filter.Action == action ? " SELECTED" : "") + ">" +
                  std::string(action) + "</OPTION>";
    select += "</SELECT>";
    cgi::Send("<P>Show the changes of " + FilterField(AccountFilterField, "Account:", filter.Account) + " " +
              FilterField(UserFilterField, "User:", filter.User) + " " + select +
              " <INPUT TYPE=\"SUBMIT\" VALUE=\"Show\"></P>");
    if (!actionMistake.empty()) cgi::Send("<P ID=\"history-action-mistake\"><B>" + std::string(actionMistake) + "</B></P>");
    cgi::Send("</FORM>");
}

// The account's cell: a link to its form. A restore that changed no account
// names the backup it wrote back instead: that is no account to link.
std::string AccountCell(const AuditEntry& entry) {
    // An entry with no account gets an empty cell and no link.
    if (entry.Account.empty() || (entry.Action.starts_with("restore") && IsBackupName(entry.Account)))
        return Cell(Html(entry.Account));
    return Cell(PageLink(AccountQuery("edit", entry.Account), entry.Account));
}

std::string BackupCell(const AuditRow& row, const std::vector<BackupFile>& backups) {
    // An entry flagged NotMade or a "-failed" action changed nothing, so no backup stands for it.
    if (row.NotMade || row.Entry.Action.ends_with("-failed")) return Cell("none: the change was not made");
    // Backups are matched to the entry by its logged time. When no backup fits, the cell says none
    // is kept.
    const BackupFile* backup = BackupBeforeLine(backups, row.Entry.Time);
    if (backup == nullptr) return Cell("none kept");
    return Cell(PageLink(RestoreQuery(backup->Name), backup->Name));
}

std::string Keys(std::string_view changedKeys) {
    std::string keys;
    // Separates the log's comma-joined keys with a blank for reading: "a,b,c" becomes "a, b, c".
    for (const char c : changedKeys) keys += c == ',' ? std::string(", ") : std::string(1, c);
    return keys;
}

void SendEntries(const AuditPage& page, const AuditFilter& filter, size_t number) {
    // Here the filters only choose the wording; the rows are already filtered by ReadAuditPage.
    const bool filtered = !filter.Account.empty() || !filter.User.empty() || !filter.Action.empty();
    if (page.Rows.empty()) {
        // An empty page beyond page 1 means the request went past the end. On page 1 the message
        // tells an empty log from a filter with no match.
        if (number > 1) cgi::Send("<P>There are no changes this far back.</P>");
        else if (filtered) cgi::Send("<P>No recorded change matches.</P>");
        else cgi::Send("<P>No change has been recorded yet.</P>");
        return;
    }
    // Numbers count from 1 across pages: page 3 with 42 rows and HistoryPageSize 100 reads
    // "Changes 201 to 242".
    const size_t first = (number - 1) * HistoryPageSize + 1;
    cgi::Send("<P>Changes " + std::to_string(first) + " to " + std::to_string(first + page.Rows.size() - 1) +
              (filtered ? " of those that match" : "") +
              ", newest first. Times are the server's local time, with their offset from UTC.</P>");
    // Listed once for the whole table and shared by every row's BackupCell.
    const std::vector<BackupFile> backups = ListBackups();
    cgi::Send("<TABLE BORDER=\"1\">");
    cgi::Send("<TR><TH scope=\"col\">Time</TH><TH scope=\"col\">User</TH><TH scope=\"col\">Address</TH>"
              "<TH scope=\"col\">Action</TH><TH scope=\"col\">Account</TH><TH scope=\"col\">Changed keys</TH>"
              "<TH scope=\"col\">Backup before the change</TH></TR>");
    for (const AuditRow& row : page.Rows) {
        const AuditEntry& entry = row.Entry;
        cgi::Send("<TR>" + Cell(Html(LocalTimeText(entry.Time))) + Cell(Html(entry.User)) + Cell(Html(entry.Address)) +
                  Cell(Html(entry.Action)) + AccountCell(entry) + Cell(Html(Keys(entry.ChangedKeys))) +
                  BackupCell(row, backups) + "</TR>");
    }
    cgi::Send("</TABLE>");
}

void SendPageLinks(const AuditPage& page, const AuditFilter& filter, size_t number) {
    // A single page needs no links: on page 1 with More false nothing is sent.
    if (number == 1 && !page.More) return;
    std::string links = "<P>";
    const std::string size = std::to_string(HistoryPageSize);
    // Page 2 with More gives "Newer 100 - Older 100", linking pages 1 and 3.
    if (number > 1) links += PageLink(HistoryQuery(filter, number - 1), "Newer " + size);
    if (number > 1 && page.More) links += " - ";
    if (page.More) links += PageLink(HistoryQuery(filter, number + 1), "Older " + size);
    cgi::Send(links + "</P>");
}

} // namespace

void SendHistoryPage() {
    // An empty field means no filter on it, as the filtered flag in SendEntries also assumes.
    AuditFilter filter{FieldValue(AccountFilterField), FieldValue(UserFilterField), FieldValue(ActionFilterField)};
    const size_t number = RequestedPage(FieldValue(HistoryPageField));
    const std::string title = "Morvane WWW --- History";
    if (!filter.Action.empty() && !KnownAction(filter.Action)) {
        // Only a hand-made address names another action: the form again, nothing read.
        SendExtrasPageStart(title, title, PageStatus::BadInput);
        // Html escapes the typed action before it is quoted into the message.
        const std::string mistake = "There is no action &quot;" + Html(filter.Action) + "&quot;: choose one of the list.";
        // Cleared so the choice shows "all" selected instead of a value that has no option.
        filter.Action.clear();
        SendFilterForm(filter, mistake);
        SendExtrasPageEnd();
        return;
    }
    // Read before the page starts: a log that cannot be read gets the error page alone.
    const AuditPage page = ReadAuditPage(filter, (number - 1) * HistoryPageSize, HistoryPageSize);
    SendExtrasPageStart(title, title);
    SendFilterForm(filter, "");
    SendEntries(page, filter, number);
    SendPageLinks(page, filter, number);
    cgi::Send("<P>" + PageLink(RestoreListQuery(), "Backups of the account file") +
              ": restore the file as it was before a change.</P>");
    SendExtrasPageEnd();
}

} // namespace admin

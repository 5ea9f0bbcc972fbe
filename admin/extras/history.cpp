#include "admin/extras/history.h"

#include "accounts/audit_log.h"
#include "admin/extras/frame.h"
#include "cgi/html.h"
#include "cgi/output.h"

namespace admin {

using namespace accounts;

namespace {

std::string Cell(std::string_view text) { return "<TD>" + Html(text) + "</TD>"; }

} // namespace

void SendHistoryPage() {
    SendExtrasPageStart("Morvane WWW --- History", "Morvane WWW --- History");
    const std::vector<AuditEntry> entries = NewestAuditEntries(HistoryEntriesShown);
    if (entries.empty()) {
        cgi::Send("<P>No change has been recorded yet.</P>");
    } else {
        cgi::Send("<P>The newest " + std::to_string(entries.size()) + (entries.size() == 1 ? " change" : " changes") +
                  " to the accounts, newest first.</P>");
        cgi::Send("<TABLE BORDER=\"1\">");
        cgi::Send("<TR><TH>Time (UTC)</TH><TH>User</TH><TH>Address</TH><TH>Action</TH><TH>Account</TH><TH>Changed keys</TH></TR>");
        for (const AuditEntry& entry : entries) {
            std::string keys;
            for (const char c : entry.ChangedKeys) keys += c == ',' ? std::string(", ") : std::string(1, c);
            cgi::Send("<TR>" + Cell(entry.Time) + Cell(entry.User) + Cell(entry.Address) + Cell(entry.Action) +
                      Cell(entry.Account) + Cell(keys) + "</TR>");
        }
        cgi::Send("</TABLE>");
    }
    SendExtrasPageEnd();
}

} // namespace admin

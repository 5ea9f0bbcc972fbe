#include "admin/extras/bulk.h"

#include "accounts/account_file.h"
#include "accounts/account_listing.h"
#include "accounts/change.h"
#include "accounts/keys.h"
#include "accounts/listed_order.h"
#include "accounts/rules.h"
#include "accounts/version.h"
#include "admin/extras/account_form.h"
#include "admin/extras/frame.h"
#include "admin/extras/menu.h"
#include "admin/page_addresses.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "platform/ascii.h"
#include "profile/document.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace admin {

using namespace accounts;

namespace {

enum class Operation { Enable, Disable, Delete, Set };

struct OperationName {
    Operation operation;
    std::string_view value; // the form's
    std::string_view verb;  // "disable"
};
constexpr std::array<OperationName, 4> Operations{{
    {Operation::Disable, "disable", "disable"},
    {Operation::Enable, "enable", "enable"},
    {Operation::Set, "set", "set a key of"},
    {Operation::Delete, "delete", "delete"},
}};

// What was asked, and what is wrong with it.
struct BulkRequest {
    Operation operation = Operation::Disable;
    std::string_view verb;
    size_t key = EnableKey; // Set
    std::string value;      // Set
    std::string mistake;    // HTML; "" when none
};

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = platform::LowerAscii(c);
    return folded;
}

BulkRequest ReadBulkRequest() {
    BulkRequest request;
    const std::string operation = FieldValue("Operation");
    const auto known = std::find_if(Operations.begin(), Operations.end(), [&](const OperationName& o) { return o.value == operation; });
    if (known == Operations.end()) {
        request.mistake = "Choose what to do with the accounts: enable, disable, delete them, or set a key.";
        return request;
    }
    request.operation = known->operation;
    request.verb = known->verb;
    if (request.operation != Operation::Set) return request;
    const std::string key = FieldValue("Key");
    const auto found = std::find_if(AccountKeys.begin() + 1, AccountKeys.end(), [&](const AccountKey& k) { return k.Name == key; });
    if (found == AccountKeys.end()) {
        request.mistake = "Choose the key to set: one of the keys of the account form but Password.";
        return request;
    }
    request.key = static_cast<size_t>(found - AccountKeys.begin());
    const FieldText value = FieldTextOf("Value");
    request.value = value.Stored;
    if (!value.Unheld.empty())
        request.mistake = UnheldMistakeHtml("The value", value.Unheld);
    else if (value.Stored.size() > LongestValue)
        request.mistake = "The value is longer than " + std::to_string(LongestValue) + " characters.";
    else if (HoldsLineBreakOrNul(value.Stored))
        request.mistake = "The value may not hold a line break or a NUL character.";
    return request;
}

// "disable 3 accounts", "set Group to &quot;x&quot; in 1 account"
std::string Describe(const BulkRequest& request, size_t count) {
    const std::string accounts = std::to_string(count) + (count == 1 ? " account" : " accounts");
    if (request.operation != Operation::Set) return std::string(request.verb) + " " + accounts;
    return "set " + std::string(AccountKeys[request.key].Name) + " to &quot;" + Html(request.value) + "&quot; in " + accounts;
}

void SendMistake(const std::string& mistake) {
    SendExtrasPageStart("Morvane WWW --- Change Accounts", "Morvane WWW --- Change Accounts", PageStatus::BadInput);
    cgi::Send("<P>Nothing was changed: " + mistake + "</P>");
    SendExtrasPageEnd(MenuStateQuery());
}

std::string_view Shown(const Account& account, size_t key) {
    const std::string& value = account.Values[key];
    return value.empty() ? AccountKeys[key].EditDefault : std::string_view(value);
}

std::string Capitalized(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace

void SendBulkChoice(size_t listed) {
    cgi::Send("<FIELDSET><LEGEND>Change many accounts at once</LEGEND>");
    cgi::Send("<label>Which accounts: <SELECT NAME=\"Scope\"><OPTION VALUE=\"ticked\" SELECTED>those ticked above</OPTION>"
              "<OPTION VALUE=\"all\">all " + std::to_string(listed) + " listed (at most " + std::to_string(BulkMost) +
              ")</OPTION></SELECT></label>");
    std::string operations = "<label>What to do: <SELECT NAME=\"Operation\">";
    for (const OperationName& o : Operations)
        operations += "<OPTION VALUE=\"" + std::string(o.value) + "\">" + Capitalized(std::string(o.verb)) + "</OPTION>";
    cgi::Send(operations + "</SELECT></label>");
    std::string keys = "<label>Key to set: <SELECT NAME=\"Key\">";
    for (size_t k = EnableKey; k < AccountKeys.size(); ++k)
        keys += "<OPTION VALUE=\"" + std::string(AccountKeys[k].Name) + "\">" + std::string(AccountKeys[k].Name) + "</OPTION>";
    cgi::Send(keys + "</SELECT></label>");
    cgi::Send("<label for=\"bulk-value\">Its value:</label> <INPUT TYPE=\"text\" NAME=\"Value\" ID=\"bulk-value\" SIZE=\"20\" "
              "MAXLENGTH=\"" + std::to_string(LongestValue) + "\" VALUE=\"\">");
    cgi::Send("<INPUT TYPE=\"SUBMIT\" VALUE=\"Review the Change\">");
    cgi::Send("</FIELDSET>");
}

void PreviewBulkChange() {
    const BulkRequest request = ReadBulkRequest();
    if (!request.mistake.empty()) return SendMistake(request.mistake);

    std::vector<Account> accounts;
    std::vector<std::string> gone; // ticked, but no account any more
    if (FieldValue("Scope") == "all") {
        const MenuState state = RequestedMenuState();
        if (state.Find.size() > LongestAccountName)
            return SendMistake("the search text is longer than an account name can be.");
        AccountListing listing = ListAccounts({state.Find, state.Show, 1, BulkMost});
        if (listing.Listed > BulkMost)
            return SendMistake("the menu lists " + std::to_string(listing.Listed) + " accounts, and a change takes at most " +
                               std::to_string(BulkMost) + " at once. Narrow the search or the filter.");
        accounts = std::move(listing.Shown);
    } else {
        std::vector<std::string> names;
        std::unordered_set<std::string> asked;
        for (size_t row = 1; row <= BulkMost; ++row) {
            std::string name = FieldValue(std::string(BulkAccountPrefix) + std::to_string(row));
            if (!name.empty() && asked.insert(Folded(name)).second) names.push_back(std::move(name));
        }
        if (names.empty()) return SendMistake("no account was ticked. Tick the accounts to change, or choose all listed.");
        ForEachNamedAccount(names, [&](const Account& account) { accounts.push_back(account); });
        std::unordered_set<std::string> met;
        for (const Account& account : accounts) met.insert(Folded(account.Name));
        for (const std::string& name : names)
            if (!met.contains(Folded(name))) gone.push_back(name);
        std::sort(accounts.begin(), accounts.end(), [](const Account& a, const Account& b) { return ListedBefore(a.Name, b.Name); });
    }
    if (accounts.empty()) return SendMistake("none of the accounts ticked exists any more.");

    const std::string described = Describe(request, accounts.size());
    SendExtrasPageStart("Morvane WWW --- Change Accounts", "Morvane WWW --- Change Accounts");
    cgi::Send("<P>" + Capitalized(described) + "? " +
              (request.operation == Operation::Delete ? "Their sections go from the account file; " : "") +
              "the file as it is now is kept as a backup. An account changed by someone else before you confirm is "
              "left as it is.</P>");
    for (const std::string& name : gone)
        cgi::Send("<P>There is no account " + BoldName(name) + " any more: it is not in the change.</P>");
    const bool setting = request.operation == Operation::Set;
    cgi::Send("<TABLE BORDER=\"1\"><CAPTION>The accounts to change</CAPTION>");
    cgi::Send(std::string("<TR><TH scope=\"col\">Account</TH><TH scope=\"col\">Enable</TH><TH scope=\"col\">Group</TH>"
                          "<TH scope=\"col\">HomeDir</TH>") +
              (setting ? "<TH scope=\"col\">" + std::string(AccountKeys[request.key].Name) + " now</TH>" : "") + "</TR>");
    for (const Account& account : accounts)
        cgi::Send("<TR><TD>" + Html(account.Name) + "</TD><TD>" + Html(Shown(account, EnableKey)) + "</TD><TD>" +
                  Html(account.Values[2]) + "</TD><TD>" + Html(account.Values[3]) + "</TD>" +
                  (setting ? "<TD>" + Html(account.Values[request.key]) + "</TD>" : "") + "</TR>");
    cgi::Send("</TABLE>");
    std::string form = "<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" +
                       CharsetField() + HiddenField(ActionField, "bulk") + HiddenField("Operation", FieldValue("Operation")) +
                       MenuStateHiddenFields();
    if (setting) form += HiddenField("Key", AccountKeys[request.key].Name) + HiddenField("Value", request.value);
    cgi::Send(form);
    size_t row = 0;
    for (const Account& account : accounts) {
        ++row;
        cgi::Send(HiddenField(std::string(BulkAccountPrefix) + std::to_string(row), account.Name) +
                  HiddenField(std::string(BulkVersionPrefix) + std::to_string(row), account.Version));
    }
    const std::string counted = std::to_string(accounts.size()) + (accounts.size() == 1 ? " Account" : " Accounts");
    const std::string button = setting ? "Set " + std::string(AccountKeys[request.key].Name) + " in " + counted
                                       : Capitalized(std::string(request.verb)) + " " + counted;
    cgi::Send("<P><INPUT TYPE=\"SUBMIT\" VALUE=\"" + button + "\">");
    cgi::Send("</FORM>");
    SendExtrasPageEnd(MenuStateQuery());
}

namespace {

struct Confirmed {
    std::string name;
    std::string version;
};

enum class Outcome { Changed, Unchanged, Stale, Gone };

} // namespace

void ApplyBulkChange() {
    const BulkRequest request = ReadBulkRequest();
    if (!request.mistake.empty()) return SendMistake(request.mistake);
    std::vector<Confirmed> confirmed;
    std::unordered_set<std::string> asked;
    for (size_t row = 1; row <= BulkMost; ++row) {
        const std::string field = std::string(BulkAccountPrefix) + std::to_string(row);
        if (!cgi::FieldPresent(field)) break;
        Confirmed c{FieldValue(field), FieldValue(std::string(BulkVersionPrefix) + std::to_string(row))};
        if (!IsAccountVersion(c.version)) RefuseForgedForm("carries no account version");
        if (!c.name.empty() && asked.insert(Folded(c.name)).second) confirmed.push_back(std::move(c));
    }
    if (confirmed.empty()) return SendMistake("the confirmation names no account.");

    std::vector<Outcome> outcomes(confirmed.size(), Outcome::Gone);
    std::vector<std::string> names;
    names.reserve(confirmed.size());
    for (const Confirmed& c : confirmed) names.push_back(c.name);
    // Only the confirmed accounts' sections are read and changed: the file is never held whole.
    const std::vector<AccountChange> made = CommitNamedAccountChanges(names, [&](const profile::Document* current) {
        std::vector<AccountChange> changes;
        for (size_t n = 0; n < confirmed.size(); ++n) {
            const profile::Section* section = FindAccountSection(current, confirmed[n].name);
            if (section == nullptr) {
                outcomes[n] = Outcome::Gone;
                continue;
            }
            if (AccountVersion(profile::SectionText(*current, *section)) != confirmed[n].version) {
                outcomes[n] = Outcome::Stale;
                continue;
            }
            const std::string account(AccountNameOf(section->name));
            const std::string sectionName = AccountSection(confirmed[n].name);
            if (request.operation == Operation::Delete) {
                std::vector<std::string> held;
                for (const AccountKey& key : AccountKeys)
                    if (current->FindKey(*section, key.Name)) held.emplace_back(key.Name);
                changes.push_back({"delete", account, held, {sectionName, {}, true}});
                outcomes[n] = Outcome::Changed;
                continue;
            }
            profile::ProfileKeys keys;
            if (request.operation == Operation::Set) keys.emplace_back(AccountKeys[request.key].Name, request.value);
            else keys.emplace_back("Enable", request.operation == Operation::Enable ? "YES" : "NO");
            std::vector<std::string> changed = KeysChangedBy(current, section, keys);
            if (changed.empty()) {
                outcomes[n] = Outcome::Unchanged;
                continue;
            }
            changes.push_back({"edit", account, std::move(changed), {sectionName, keys, false}});
            outcomes[n] = Outcome::Changed;
        }
        return changes;
    });

    std::vector<std::string> changed, unchanged, stale, gone;
    for (const AccountChange& change : made) changed.push_back(change.Account);
    for (size_t n = 0; n < confirmed.size(); ++n) {
        if (outcomes[n] == Outcome::Unchanged) unchanged.push_back(confirmed[n].name);
        if (outcomes[n] == Outcome::Stale) stale.push_back(confirmed[n].name);
        if (outcomes[n] == Outcome::Gone) gone.push_back(confirmed[n].name);
    }
    const bool conflict = !stale.empty() || !gone.empty();
    const std::string title = conflict ? "Morvane WWW --- Accounts Changed in Part" : "Morvane WWW --- Accounts Changed";
    SendExtrasPageStart(title, title, conflict ? PageStatus::Conflict : PageStatus::Ok);
    const auto list = [](const std::string& what, const std::vector<std::string>& accounts) {
        if (accounts.empty()) return;
        std::string items;
        for (const std::string& name : accounts) items += "<LI>" + PageLink(AccountQuery("edit", name), name) + "</LI>";
        cgi::Send("<P>" + what + "</P><UL>" + items + "</UL>");
    };
    cgi::Send("<P>Asked: " + Describe(request, confirmed.size()) + ".</P>");
    if (changed.empty()) cgi::Send("<P>No account was changed; the account file was not written.</P>");
    if (request.operation == Operation::Delete) {
        if (!changed.empty()) {
            std::string items;
            for (const std::string& name : changed) items += "<LI>" + Html(name) + "</LI>";
            cgi::Send("<P>Deleted (" + std::to_string(changed.size()) + "):</P><UL>" + items + "</UL>");
        }
    } else {
        list("Changed (" + std::to_string(changed.size()) + "):", changed);
    }
    list("Already so, not written (" + std::to_string(unchanged.size()) + "):", unchanged);
    list("Not changed: changed by someone else after your confirmation was made (" + std::to_string(stale.size()) +
             "). Look at them and change them again if need be:",
         stale);
    if (!gone.empty()) {
        std::string items;
        for (const std::string& name : gone) items += "<LI>" + Html(name) + "</LI>";
        cgi::Send("<P>Not changed: deleted after your confirmation was made (" + std::to_string(gone.size()) + "):</P><UL>" +
                  items + "</UL>");
    }
    SendExtrasPageEnd(MenuStateQuery());
}

} // namespace admin

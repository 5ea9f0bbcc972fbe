#include "admin/plain/pages.h"

#include "accounts/account_file.h"
#include "accounts/keys.h"
#include "admin/form_names.h"
#include "admin/page_addresses.h"
#include "admin/plain/page_frame.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "cgi/request.h"
#include "profile/document.h"

namespace admin {

using namespace accounts;

namespace {

constexpr size_t LabelWidth = 19;

void SendFormStart() { cgi::Send("<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\">"); }

void SendSubmit(std::string_view label) {
    cgi::Send("<P>");
    cgi::Send("<center><INPUT TYPE=\"SUBMIT\" VALUE=\"" + std::string(label) + "\"</center>");
}

} // namespace

std::string FormLine(std::string_view field, std::string_view value) {
    std::string line(field);
    line += ':';
    if (line.size() < LabelWidth) line.append(LabelWidth - line.size(), ' ');
    line += "<input type=\"text\" name=\"";
    line += field;
    line += "\" size=\"50\" value=\"";
    line += cgi::HtmlEscape(value);
    line += "\" maxlength=\"75\">";
    return line;
}

void SendAdminPage() {
    const std::string& query = cgi::Request.QueryString;
    if (query.empty() || query == "view=all") {
        SendMenu();
    } else if (query == "view=add") {
        SendAddForm();
    } else if (query.starts_with("edit=")) {
        SendEditForm();
    }
}

void SendMenu() {
    SendPageHeader("Morvane WWW");
    cgi::Send("<center><h1>Morvane WWW</h1></center><HR>");
    cgi::Send("<a href=\"" + std::string(ProgramAddress) + "?view=add\">Add Morvane FTP Account</a><BR>");
    cgi::Send("<BR><BR>");
    cgi::Send("Edit a user:<BR>");
    // The name is URL-encoded in the link, so that "&", "+" and "%" come back
    // whole, and HTML-escaped in the text.
    // Each line is built in the one buffer: a file of 100,000 accounts makes
    // as many lines.
    const std::string linkStart = "<a href=\"" + std::string(ProgramAddress) + "?edit=";
    std::string line;
    ListAccounts([&](std::string_view name) {
        line.assign(linkStart);
        cgi::AppendEscaped(line, name);
        line += "\">";
        cgi::AppendHtmlEscaped(line, name);
        line += "</a><BR>";
        cgi::Send(line);
    });
}

void SendAddForm() {
    SendPageHeader("Morvane WWW --- Add User");
    cgi::Send("<center><h1>Morvane WWW --- Add User</h1></center><HR>");
    SendFormStart();
    cgi::Send("<PRE>");
    cgi::Send(FormLine(UserNameField, ""));
    for (const AccountKey& key : AccountKeys) cgi::Send(FormLine(key.Name, ""));
    SendSubmit("Add Account");
    SendPageFooter();
}

void SendEditForm() {
    SendPageHeader("Morvane WWW");
    const std::string name = cgi::GetSmallField("edit");
    cgi::Send("<center><h1>Morvane WWW --- Edit User</h1></center><HR>");
    SendFormStart();
    // An update stores a name without the blanks at its ends; the form of a
    // hand-made account whose name has them would save into another account.
    if (profile::StripBlanks(name) != name) {
        cgi::Send("Sorry, an account whose name begins or ends with a blank cannot be edited here.<BR>");
    } else if (AccountExists(name)) {
        cgi::Send("<input type=\"hidden\" name=\"" + std::string(UserNameField) + "\" size=\"50\" value=\"" +
                  cgi::HtmlEscape(name) + "\" maxlength=\"75\">");
        cgi::Send("<PRE>");
        cgi::Send("UserName:          <B>" + cgi::HtmlEscape(name) + "</B>");
        cgi::Send(FormLine(AccountKeys[PasswordKey].Name, ""));
        const std::string section = AccountSection(name);
        const std::string file = AccountFile();
        for (size_t k = EnableKey; k < AccountKeys.size(); ++k) {
            const AccountKey& key = AccountKeys[k];
            std::string value = ReadProfileValue(section, key.Name, file);
            if (value.empty()) value = key.EditDefault;
            cgi::Send(FormLine(key.Name, value));
        }
        SendSubmit("Update the Account");
    } else {
        cgi::Send("Sorry, that user does not exist.<BR>");
    }
    SendPageFooter();
}

} // namespace admin

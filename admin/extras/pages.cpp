#include "admin/extras/pages.h"

#include "admin/extras/account_form.h"
#include "admin/extras/exchange.h"
#include "admin/extras/frame.h"
#include "admin/extras/history.h"
#include "admin/extras/menu.h"
#include "admin/extras/restore.h"
#include "admin/page_addresses.h"
#include "admin/plain/page_frame.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "profile/document.h"

namespace admin {

using namespace accounts;

namespace {

// An update stores a name without the blanks at its ends; the form of a
// hand-made account whose name has them would change another account.
bool RefuseBlankEnds(std::string_view name) {
    if (profile::StripBlanks(name) == name) return false;
    SendExtrasPageStart("Morvane WWW", "Morvane WWW");
    cgi::Send("<P>Sorry, an account whose name begins or ends with a blank cannot be changed here.</P>");
    SendExtrasPageEnd();
    return true;
}

} // namespace

void SendExtrasPage() {
    const std::string view = FieldValue("view");
    if (view == "history") {
        SendHistoryPage();
    } else if (view == "restore") {
        SendRestorePage();
    } else if (view == "export") {
        SendExport();
    } else if (view == "import") {
        SendImportPage();
    } else if (view == "add") {
        SendAddPage(FieldValue("like"));
    } else if (cgi::FieldPresent("edit")) {
        SendEditPage(FieldValue("edit"));
    } else if (cgi::FieldPresent("delete")) {
        SendDeletePage(FieldValue("delete"));
    } else {
        SendAccountMenu();
    }
}

void SendEditPage(std::string_view name) {
    if (RefuseBlankEnds(name)) return;
    const std::optional<AccountForm> form = FormOfAccount(name);
    if (!form) return SendNoSuchAccount(name);
    SendAccountForm(*form);
}

void SendAddPage(std::string_view like) {
    AccountForm form;
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        if (IsYesNoKey(AccountKeys[k])) form.Values[k] = AccountKeys[k].EditDefault;
    if (!like.empty()) {
        const std::optional<AccountForm> model = FormOfAccount(like);
        if (!model) return SendNoSuchAccount(like);
        form.Values = model->Values;
        form.Values[PasswordKey].clear();
        form.CopiedFrom = model->UserName;
    }
    SendAccountForm(form);
}

void SendDeletePage(std::string_view name) {
    if (RefuseBlankEnds(name)) return;
    const std::optional<AccountForm> form = FormOfAccount(name);
    if (!form) return SendNoSuchAccount(name);
    SendExtrasPageStart("Morvane WWW --- Delete User", "Morvane WWW --- Delete User");
    cgi::Send("<P>Delete the account " + BoldName(form->UserName) +
              "? Its section goes from the account file; the file as it was is kept as a backup.</P>");
    cgi::Send("<TABLE>");
    for (size_t k = EnableKey; k < AccountKeys.size(); ++k)
        if (!form->Shown[k].empty())
            cgi::Send("<TR><TD>" + std::string(AccountKeys[k].Name) + ":</TD><TD>" + Html(form->Shown[k]) + "</TD></TR>");
    cgi::Send("</TABLE>");
    cgi::Send("<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" + CharsetField());
    cgi::Send(HiddenField(ActionField, "delete"));
    SendAccountIdentity(*form);
    cgi::Send("<P><INPUT TYPE=\"SUBMIT\" VALUE=\"Delete the Account\">");
    cgi::Send("</FORM>");
    cgi::Send("<P>" + PageLink(AccountQuery("edit", form->UserName), "Keep it: back to its form") + "</P>");
    SendExtrasPageEnd();
}

void SendNoSuchAccount(std::string_view name) {
    SendExtrasPageStart("Morvane WWW", "Morvane WWW");
    cgi::Send("<P>Sorry, there is no account named " + BoldName(name) + ".</P>");
    SendExtrasPageEnd();
}

} // namespace admin

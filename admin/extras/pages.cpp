/*
 * Routes the extras' GET requests and builds the pages that edit, add and confirm the deletion of
 * one account. SendExtrasPage picks a page by the view field first, then by whether edit= or
 * delete= is present, and falls back to the menu. Adding an account like another takes two passes
 * through SendAddPage. The first asks for the new name. Once that name passes the add form's
 * checks and names no existing account, the second sends the add form filled from the model, with
 * its folder names renamed. Edit and delete refuse names with blanks at their ends before reading
 * the account.
 */
#include "admin/extras/pages.h"

#include "accounts/copied_folders.h"
#include "accounts/edit_merge.h"
#include "accounts/rules.h"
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
#include "platform/code_page.h"
#include "profile/document.h"

namespace admin {

using namespace accounts;

namespace {

// An update stores a name without the blanks at its ends; the form of a
// hand-made account whose name has them would change another account.
bool RefuseBlankEnds(std::string_view name) {
    // A name equal to its stripped form passes with no output. Otherwise a whole page is sent and
    // true returned, so the caller must stop.
    if (profile::StripBlanks(name) == name) return false;
    SendExtrasPageStart("Morvane WWW", "Morvane WWW");
    cgi::Send("<P>Sorry, an account whose name begins or ends with a blank cannot be changed here.</P>");
    // The menu state goes to the page end so the page can lead back to the menu as it was.
    SendExtrasPageEnd(MenuStateQuery());
    return true;
}

} // namespace

void SendExtrasPage() {
    // view is checked first, so "view=history&edit=x" shows the history. edit= and delete= count
    // when present, even if empty.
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
    // FormOfAccount gives nullopt when no account has that name.
    const std::optional<AccountForm> form = FormOfAccount(name);
    if (!form) return SendNoSuchAccount(name);
    SendAccountForm(*form);
}

namespace {

// The first step of a new account like another: its name, so that the add
// form can show the values with the folders named after the other account
// renamed (visible and editable before the account is added). `typed` and
// `mistakes` (HTML) are those of an earlier try.
void SendNameOfCopy(const AccountForm& model, std::string_view typed, const std::vector<std::string>& mistakes,
                    PageStatus status) {
    // status is Ok for the first request, BadInput for a name with mistakes and Conflict for a
    // name already taken.
    SendExtrasPageStart("Morvane WWW --- Add User", "Morvane WWW --- Add User", status);
    cgi::Send("<P>A new account like " + BoldName(model.UserName) + ". First its name: the folders named after " +
              BoldName(model.UserName) + " in the values it takes (such as D:\\ftp\\" + Html(model.UserName) +
              ") are then renamed for it on the form, to be checked there before it is added.</P>");
    std::string describedBy;
    if (!mistakes.empty()) {
        cgi::Send("<UL>");
        for (size_t m = 0; m < mistakes.size(); ++m) {
            // Each mistake gets an id such as "mistake-1" or "mistake-2". describedBy joins them
            // with blanks, so the name field is described by all of them.
            const std::string id = "mistake-" + std::to_string(m + 1);
            describedBy += (describedBy.empty() ? "" : " ") + id;
            cgi::Send("<LI ID=\"" + id + "\">" + mistakes[m]);
        }
        cgi::Send("</UL>");
    }
    cgi::Send("<FORM METHOD=\"GET\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" + CharsetField());
    // like keeps the model's name, so the submitted form comes back to SendAddPage, now with name=
    // present.
    cgi::Send(HiddenField("view", "add") + HiddenField("like", model.UserName) + MenuStateHiddenFields());
    cgi::Send("<P><LABEL FOR=\"name\">Name of the new account:</LABEL> <INPUT TYPE=\"text\" NAME=\"name\" ID=\"name\"" +
              std::string(describedBy.empty() ? "" : " aria-describedby=\"" + describedBy + "\"") + " SIZE=\"50\" MAXLENGTH=\"" +
              std::to_string(LongestAccountName) + "\" REQUIRED AUTOFOCUS VALUE=\"" + cgi::HtmlEscape(typed) + "\">");
    cgi::Send("<INPUT TYPE=\"SUBMIT\" VALUE=\"Continue\"></P>");
    cgi::Send("</FORM>");
    SendExtrasPageEnd(MenuStateQuery());
}

// The mistakes of a new account's name, as the add form would find them.
std::vector<std::string> NameMistakes(const FieldText& name, const std::string& stored) {
    // A non-empty Unheld yields that one mistake alone, and FindInputMistakes is not run.
    if (!name.Unheld.empty())
        return {UnheldMistakeHtml("The name", name.Unheld)};
    AccountRecord record;
    // Only UserName is set on the record, so the checks see a name and nothing else.
    record.UserName = stored;
    std::vector<std::string> mistakes;
    for (const InputMistake& mistake : FindInputMistakes(record)) mistakes.push_back(MistakeHtml(mistake));
    return mistakes;
}

} // namespace

void SendAddPage(std::string_view like) {
    AccountForm form;
    // Yes/no keys start at their EditDefault on every add form, with or without a model.
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        if (IsYesNoKey(AccountKeys[k])) form.Values[k] = AccountKeys[k].EditDefault;
    // With no like= the form is sent without any model values.
    if (like.empty()) return SendAccountForm(form);

    const std::optional<AccountForm> model = FormOfAccount(like);
    if (!model) return SendNoSuchAccount(like);
    // The first step has no name field yet, so the name page is sent with nothing typed.
    if (!cgi::FieldPresent("name")) return SendNameOfCopy(*model, "", {}, PageStatus::Ok);
    const FieldText name = FieldTextOf("name");
    // stored is checked and used, while typed is shown back; both lose the blanks at their ends,
    // as an update stores names.
    const std::string stored(profile::StripBlanks(name.Stored));
    const std::string typed(profile::StripBlanks(name.Typed));
    if (const std::vector<std::string> mistakes = NameMistakes(name, stored); !mistakes.empty())
        return SendNameOfCopy(*model, typed, mistakes, PageStatus::BadInput);
    // An existing account stops the copy, with a link to that account's edit form that keeps the
    // menu state.
    if (const std::optional<AccountForm> existing = FormOfAccount(stored))
        return SendNameOfCopy(*model, typed,
                              {"An account named " + PageLink(WithMenuState(AccountQuery("edit", existing->UserName)), existing->UserName) +
                               " exists already (names are compared without regard to case): choose another name."},
                              PageStatus::Conflict);

    form.NameText = typed;
    form.CopiedFrom = model->UserName;
    form.RenamedTo = stored;
    // The loop starts at EnableKey, so keys before it are not copied from the model. Each value is
    // renamed from the model's name to the new one, the keys where that changed anything are
    // listed in Renamed, and the value goes on the form in UTF-8.
    for (size_t k = EnableKey; k < AccountKeys.size(); ++k) {
        const std::string value(ValueOnForm(k, model->Shown[k]));
        const std::string renamed = RenameFolders(value, model->UserName, stored);
        if (renamed != value) form.Renamed.push_back(k);
        form.Values[k] = platform::code_page::Utf8FromAnsi(renamed);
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
    // Keys with empty values are left out of the summary.
    for (size_t k = EnableKey; k < AccountKeys.size(); ++k)
        if (!form->Shown[k].empty())
            cgi::Send("<TR><TH SCOPE=\"row\">" + std::string(AccountKeys[k].Name) + ":</TH><TD>" + Html(form->Shown[k]) + "</TD></TR>");
    cgi::Send("</TABLE>");
    cgi::Send("<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" + CharsetField());
    // Only this POST deletes; the GET that shows the page writes nothing.
    cgi::Send(HiddenField(ActionField, "delete"));
    cgi::Send(MenuStateHiddenFields());
    SendAccountIdentity(*form);
    cgi::Send("<P><INPUT TYPE=\"SUBMIT\" VALUE=\"Delete the Account\">");
    cgi::Send("</FORM>");
    // The way back to the account's form keeps the menu state.
    cgi::Send("<P>" + PageLink(WithMenuState(AccountQuery("edit", form->UserName)), "Keep it: back to its form") + "</P>");
    SendExtrasPageEnd(MenuStateQuery());
}

void SendNoSuchAccount(std::string_view name) {
    SendExtrasPageStart("Morvane WWW", "Morvane WWW");
    cgi::Send("<P>Sorry, there is no account named " + BoldName(name) + ".</P>");
    SendExtrasPageEnd(MenuStateQuery());
}

} // namespace admin

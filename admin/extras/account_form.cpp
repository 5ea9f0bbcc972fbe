#include "admin/extras/account_form.h"

#include "accounts/account_file.h"
#include "accounts/change.h"
#include "accounts/version.h"
#include "admin/extras/frame.h"
#include "admin/form_names.h"
#include "admin/page_addresses.h"
#include "admin/plain/page_frame.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "profile/document.h"

namespace admin {

using namespace accounts;

namespace {


std::string Row(std::string_view label, const std::string& field, std::string_view help) {
    return "<TR><TD>" + cgi::HtmlEscape(label) + ":</TD><TD>" + field + "</TD><TD>" + cgi::HtmlEscape(help) + "</TD></TR>";
}

std::string TextInput(std::string_view name, std::string_view value) {
    return "<INPUT TYPE=\"text\" NAME=\"" + std::string(name) + "\" SIZE=\"50\" MAXLENGTH=\"" + std::to_string(FormMaxLength) +
           "\" VALUE=\"" + Html(value) + "\">";
}

std::string PasswordInput(std::string_view name) {
    return "<INPUT TYPE=\"password\" NAME=\"" + std::string(name) + "\" SIZE=\"50\" MAXLENGTH=\"" +
           std::to_string(FormMaxLength) + "\" AUTOCOMPLETE=\"new-password\">";
}

// YES and NO; a value stored otherwise is offered as a third choice, chosen,
// so that saving the form unchanged keeps it.
std::string YesNoChoice(std::string_view name, std::string_view value) {
    std::string choice = "<SELECT NAME=\"" + std::string(name) + "\">";
    const auto option = [&](std::string_view text) {
        choice += "<OPTION VALUE=\"" + Html(text) + "\"" + (text == value ? " SELECTED" : "") + ">" + Html(text) + "</OPTION>";
    };
    option("YES");
    option("NO");
    if (value != "YES" && value != "NO") option(value);
    return choice + "</SELECT>";
}

} // namespace

AccountForm FormOfSection(const profile::ProfileSectionCopy& section) {
    // The values come from the same bytes as the version: a change between
    // two reads cannot pair the version of one with the values of another.
    const profile::Document document{std::string(section.text)};
    const profile::Section& found = document.Sections().back();
    AccountForm form;
    form.Adding = false;
    form.UserName = AccountNameOf(section.name);
    form.Version = AccountVersion(section.text);
    for (size_t k = 0; k < AccountKeys.size(); ++k) {
        const std::string stored = StoredValue(document, found, AccountKeys[k].Name);
        if (k == PasswordKey) {
            form.Shown[k] = AccountVersion(stored);
            continue;
        }
        form.Shown[k] = stored;
        form.Values[k] = stored.empty() ? std::string(AccountKeys[k].EditDefault) : stored;
    }
    return form;
}

std::optional<AccountForm> FormOfAccount(std::string_view name) {
    const std::optional<profile::ProfileSectionCopy> section =
        profile::GetProfileSection(AccountSection(name), AccountFile());
    if (!section) return std::nullopt;
    return FormOfSection(*section);
}

void SendAccountIdentity(const AccountForm& form) {
    cgi::Send(HiddenField(UserNameField, form.UserName));
    cgi::Send(HiddenField(VersionField, form.Version));
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        cgi::Send(HiddenField(std::string(ShownPrefix) + std::string(AccountKeys[k].Name), form.Shown[k]));
}

void SendAccountForm(const AccountForm& form) {
    const std::string heading = form.Adding ? "Morvane WWW --- Add User" : "Morvane WWW --- Edit User";
    SendExtrasPageStart(heading, heading, form.Status);
    if (!form.Mistakes.empty()) {
        cgi::Send("<P><B>Nothing was written. Please correct this and save again:</B></P>");
        cgi::Send("<UL>");
        for (const std::string& mistake : form.Mistakes) cgi::Send("<LI>" + mistake);
        cgi::Send("</UL>");
    }
    if (!form.CopiedFrom.empty())
        cgi::Send("<P>A new account like " + BoldName(form.CopiedFrom) +
                  ": its values are filled in; type a name and a password for the new account.</P>");
    cgi::Send("<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" + CharsetField());
    cgi::Send(HiddenField(ActionField, form.Adding ? "add" : "edit"));
    if (!form.Adding) {
        SendAccountIdentity(form);
    }
    cgi::Send("<TABLE>");
    if (form.Adding) cgi::Send(Row(UserNameField, TextInput(UserNameField, form.UserName), "The name the user logs in with."));
    else cgi::Send(Row(UserNameField, BoldName(form.UserName), "The name the user logs in with."));
    cgi::Send(Row(AccountKeys[PasswordKey].Name, PasswordInput(AccountKeys[PasswordKey].Name), AccountKeys[PasswordKey].Help));
    cgi::Send(Row("Password again", PasswordInput(PasswordAgainField),
                  form.Adding ? "Type the password twice. Leave both blank for an account without a password."
                              : "Type the password twice. Leave both blank to keep the current password."));
    for (size_t k = EnableKey; k < AccountKeys.size(); ++k) {
        const AccountKey& key = AccountKeys[k];
        const std::string field = IsYesNoKey(key) ? YesNoChoice(key.Name, form.Values[k]) : TextInput(key.Name, form.Values[k]);
        cgi::Send(Row(key.Name, field, key.Help));
    }
    cgi::Send("</TABLE>");
    cgi::Send("<P><INPUT TYPE=\"SUBMIT\" VALUE=\"" + std::string(form.Adding ? "Add Account" : "Save Changes") + "\">");
    cgi::Send("</FORM>");
    if (!form.Adding)
        cgi::Send("<P>" + PageLink(AccountQuery("delete", form.UserName), "Delete this account") + " - " +
                  PageLink("view=add&" + AccountQuery("like", form.UserName), "New account like this one") + "</P>");
    SendExtrasPageEnd();
}

} // namespace admin

#include "admin/extras/account_form.h"

#include "accounts/account_file.h"
#include "accounts/change.h"
#include "accounts/edit_merge.h"
#include "accounts/version.h"
#include "admin/extras/frame.h"
#include "admin/form_names.h"
#include "admin/page_addresses.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "platform/code_page.h"
#include "platform/password_hash.h"
#include "profile/document.h"

#include <algorithm>

namespace admin {

using namespace accounts;

namespace {

// UTF-8 text (what a field shows) escaped for the page.
std::string PageText(std::string_view utf8) { return cgi::HtmlEscape(utf8); }

// The ties of a form's fields to the mistakes about them: each field's
// aria-describedby, and the field focused (the first mistake's that the form holds).
class FieldTies {
public:
    FieldTies(const AccountForm& form, const std::vector<std::string>& fieldsOnForm) {
        for (size_t m = 0; m < form.Mistakes.size(); ++m) {
            const std::string& field = form.Mistakes[m].Field;
            if (field.empty()) continue;
            described_.emplace_back(field, MistakeId(m));
            if (focused_.empty() && std::find(fieldsOnForm.begin(), fieldsOnForm.end(), field) != fieldsOnForm.end())
                focused_ = field;
        }
    }

    static std::string MistakeId(size_t m) { return "mistake-" + std::to_string(m + 1); }

    // ID, aria-describedby (the field's mistakes, then `help` when given) and AUTOFOCUS.
    std::string Attributes(std::string_view field, std::string_view help = "") const {
        std::string ids;
        for (const auto& [name, id] : described_)
            if (name == field) ids += (ids.empty() ? "" : " ") + id;
        if (!help.empty()) ids += (ids.empty() ? "" : " ") + std::string(help);
        std::string attributes = " ID=\"" + PageText(field) + "\"";
        if (!ids.empty()) attributes += " aria-describedby=\"" + ids + "\"";
        if (field == focused_) attributes += " AUTOFOCUS";
        return attributes;
    }

private:
    std::vector<std::pair<std::string, std::string>> described_;
    std::string focused_;
};

std::string HelpId(std::string_view field) { return "help-" + std::string(field); }

std::string Row(std::string_view field, std::string_view label, const std::string& input, std::string_view help) {
    return "<TR><TD><LABEL FOR=\"" + PageText(field) + "\">" + PageText(label) + "</LABEL>:</TD><TD>" + input + "</TD><TD ID=\"" +
           HelpId(field) + "\">" + PageText(help) + "</TD></TR>";
}

std::string TextInput(const FieldTies& ties, std::string_view name, size_t longest, std::string_view text) {
    return "<INPUT TYPE=\"text\" NAME=\"" + std::string(name) + "\"" + ties.Attributes(name, HelpId(name)) +
           " SIZE=\"50\" MAXLENGTH=\"" + std::to_string(longest) + "\" VALUE=\"" + PageText(text) + "\">";
}

std::string PasswordInput(const FieldTies& ties, std::string_view name) {
    return "<INPUT TYPE=\"password\" NAME=\"" + std::string(name) + "\"" + ties.Attributes(name, HelpId(name)) +
           " SIZE=\"50\" MAXLENGTH=\"" + std::to_string(platform::LongestPassword()) + "\" AUTOCOMPLETE=\"new-password\">";
}

// YES and NO; a value stored otherwise is offered as a third choice, chosen,
// so that saving the form unchanged keeps it.
std::string YesNoChoice(const FieldTies& ties, std::string_view name, std::string_view text) {
    std::string choice = "<SELECT NAME=\"" + std::string(name) + "\"" + ties.Attributes(name, HelpId(name)) + ">";
    const auto option = [&](std::string_view value) {
        choice += "<OPTION VALUE=\"" + PageText(value) + "\"" + (value == text ? " SELECTED" : "") + ">" + PageText(value) + "</OPTION>";
    };
    option("YES");
    option("NO");
    if (text != "YES" && text != "NO") option(text);
    return choice + "</SELECT>";
}

// A value in a table cell, an empty one said so.
std::string CellText(const std::string& html) { return html.empty() ? "<I>(empty)</I>" : html; }

// The keys both sides changed, what each holds, and a choice of the two.
void SendConflicts(const AccountForm& form, const FieldTies& ties) {
    if (form.Conflicts.empty() && !form.PasswordSetMeanwhile) return;
    std::string names;
    for (const size_t k : form.Conflicts) {
        if (!names.empty()) names += ',';
        names += AccountKeys[k].Name;
    }
    if (!names.empty()) cgi::Send(HiddenField(ConflictsField, names));
    cgi::Send("<TABLE BORDER=\"1\"><CAPTION>Changed both on your form and meanwhile</CAPTION>");
    cgi::Send("<TR><TH>Key</TH><TH>Stored now</TH><TH>Typed on your form</TH><TH>Which to save</TH></TR>");
    if (form.PasswordSetMeanwhile)
        cgi::Send("<TR><TD>Password</TD><TD>a new password was set</TD><TD>a new password (not shown)</TD><TD>To set yours "
                  "anyway, type it again in both password fields below; leave them blank to keep the one set "
                  "meanwhile.</TD></TR>");
    for (const size_t k : form.Conflicts) {
        const std::string field = std::string(ChoicePrefix) + std::string(AccountKeys[k].Name);
        cgi::Send("<TR><TD><LABEL FOR=\"" + field + "\">" + std::string(AccountKeys[k].Name) + "</LABEL></TD><TD>" +
                  CellText(Html(ValueOnForm(k, form.Shown[k]))) + "</TD><TD>" + CellText(PageText(form.Values[k])) +
                  "</TD><TD><SELECT NAME=\"" + field + "\"" + ties.Attributes(field) +
                  " REQUIRED><OPTION VALUE=\"\">Choose one</OPTION><OPTION VALUE=\"" + std::string(ChoiceTheirs) +
                  "\">Keep the value stored now</OPTION><OPTION VALUE=\"" + std::string(ChoiceMine) +
                  "\">Save the value typed</OPTION></SELECT></TD></TR>");
    }
    cgi::Send("</TABLE>");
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
        form.Values[k] = platform::code_page::Utf8FromAnsi(ValueOnForm(k, stored));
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

std::string WithMenuState(std::string query) {
    const std::string state = MenuStateQuery();
    if (!state.empty()) query += "&" + state;
    return query;
}

std::string MistakeHtml(const InputMistake& mistake) {
    const std::string key(AccountKeys[mistake.key].Name);
    switch (mistake.kind) {
    case MistakeKind::NameEmpty: return "Type a name for the account.";
    case MistakeKind::NameBadCharacter: return "The name may not hold &quot;]&quot;, a line break or a NUL character.";
    case MistakeKind::NameControlCharacter:
        return "The name may not hold a control character (such as a TAB): no link to the account could carry it.";
    case MistakeKind::NameNoBreakSpace:
        return "The name may not begin or end with a no-break space: the FTP server may take it for a blank.";
    case MistakeKind::NameTooLong: return "The name is longer than " + std::to_string(LongestAccountName) + " characters.";
    case MistakeKind::ValueBreaksLine: return "The value of " + key + " may not hold a line break or a NUL character.";
    case MistakeKind::ValueTooLong: return "The value of " + key + " is longer than " + std::to_string(LongestValue) + " characters.";
    case MistakeKind::PasswordTooLong:
        return "The password is longer than " + std::to_string(platform::LongestPassword()) + " characters.";
    }
    return {};
}

namespace {

// A character quoted for a page; bytes that are no UTF-8 named by their numbers.
std::string QuotedCharacter(std::string_view utf8) {
    // Whether `utf8` is whole UTF-8 sequences (their lead and continuation bytes).
    bool whole = !utf8.empty();
    for (size_t at = 0; whole && at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        whole = length != 0 && at + length <= utf8.size();
        for (size_t c = 1; whole && c < length; ++c) whole = (static_cast<unsigned char>(utf8[at + c]) & 0xC0) == 0x80;
        at += length;
    }
    if (whole) return "\xE2\x80\x9C" + cgi::HtmlEscape(utf8) + "\xE2\x80\x9D";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string bytes = "bytes that are no UTF-8 (";
    for (size_t at = 0; at < utf8.size() && at < 8; ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        bytes += std::string(at == 0 ? "" : " ") + "0x" + hex[byte >> 4] + hex[byte & 15];
    }
    return bytes + ")";
}

} // namespace

std::string UnheldMistakeHtml(std::string_view what, std::string_view character) {
    return std::string(what) + " holds " + QuotedCharacter(character) + ", which the account file's code page (" +
           cgi::HtmlEscape(platform::code_page::Name()) + ") cannot hold.";
}

void SendAccountForm(const AccountForm& form) {
    const std::string heading =
        !form.Heading.empty() ? form.Heading : form.Adding ? "Morvane WWW --- Add User" : "Morvane WWW --- Edit User";
    SendExtrasPageStart(heading, heading, form.Status);

    std::vector<std::string> fieldsOnForm{std::string(AccountKeys[PasswordKey].Name), std::string(PasswordAgainField)};
    if (form.Adding) fieldsOnForm.emplace_back(UserNameField);
    for (size_t k = EnableKey; k < AccountKeys.size(); ++k) fieldsOnForm.emplace_back(AccountKeys[k].Name);
    for (const size_t k : form.Conflicts) fieldsOnForm.push_back(std::string(ChoicePrefix) + std::string(AccountKeys[k].Name));
    const FieldTies ties(form, fieldsOnForm);

    for (const std::string& note : form.Notes) cgi::Send(note);
    if (!form.Mistakes.empty()) {
        cgi::Send("<P><B>Nothing was written. Please correct this and save again:</B></P>");
        cgi::Send("<UL>");
        for (size_t m = 0; m < form.Mistakes.size(); ++m)
            cgi::Send("<LI ID=\"" + FieldTies::MistakeId(m) + "\">" + form.Mistakes[m].Html);
        cgi::Send("</UL>");
    }
    if (!form.CopiedFrom.empty()) {
        cgi::Send("<P>A new account like " + BoldName(form.CopiedFrom) +
                  ": its values are filled in; type a password for the new account.</P>");
        if (!form.Renamed.empty()) {
            std::string keys;
            for (const size_t k : form.Renamed) keys += (keys.empty() ? "" : ", ") + std::string(AccountKeys[k].Name);
            cgi::Send("<P>The folders named after " + BoldName(form.CopiedFrom) + " are renamed to " +
                      BoldName(form.RenamedTo) + " in " + keys + ": check them before adding the account.</P>");
        }
    }
    cgi::Send("<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" + CharsetField());
    cgi::Send(HiddenField(ActionField, form.Adding ? "add" : "edit"));
    cgi::Send(MenuStateHiddenFields());
    if (!form.Adding) SendAccountIdentity(form);
    SendConflicts(form, ties);
    cgi::Send("<TABLE>");
    const std::string nameHelp = "The name the user logs in with.";
    if (form.Adding)
        cgi::Send(Row(UserNameField, UserNameField, TextInput(ties, UserNameField, LongestAccountName, form.NameText), nameHelp));
    else
        cgi::Send("<TR><TD>" + std::string(UserNameField) + ":</TD><TD>" + BoldName(form.UserName) + "</TD><TD>" +
                  PageText(nameHelp) + "</TD></TR>");
    const std::string_view password = AccountKeys[PasswordKey].Name;
    cgi::Send(Row(password, password, PasswordInput(ties, password), AccountKeys[PasswordKey].Help));
    cgi::Send(Row(PasswordAgainField, "Password again", PasswordInput(ties, PasswordAgainField),
                  form.Adding ? "Type the password twice. Leave both blank for an account without a password."
                              : "Type the password twice. Leave both blank to keep the current password."));
    for (size_t k = EnableKey; k < AccountKeys.size(); ++k) {
        const AccountKey& key = AccountKeys[k];
        const std::string field =
            IsYesNoKey(key) ? YesNoChoice(ties, key.Name, form.Values[k]) : TextInput(ties, key.Name, LongestValue, form.Values[k]);
        cgi::Send(Row(key.Name, key.Name, field, key.Help));
    }
    cgi::Send("</TABLE>");
    cgi::Send("<P><INPUT TYPE=\"SUBMIT\" VALUE=\"" + std::string(form.Adding ? "Add Account" : "Save Changes") + "\">");
    cgi::Send("</FORM>");
    if (!form.Adding)
        cgi::Send("<P>" + PageLink(WithMenuState(AccountQuery("delete", form.UserName)), "Delete this account") + " - " +
                  PageLink(WithMenuState("view=add&" + AccountQuery("like", form.UserName)), "New account like this one") +
                  "</P>");
    SendExtrasPageEnd(MenuStateQuery());
}

} // namespace admin

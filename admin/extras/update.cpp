#include "admin/extras/update.h"

#include "accounts/account_file.h"
#include "accounts/change.h"
#include "accounts/password.h"
#include "accounts/rules.h"
#include "accounts/version.h"
#include "admin/extras/account_form.h"
#include "admin/extras/bulk.h"
#include "admin/extras/exchange.h"
#include "admin/extras/frame.h"
#include "admin/form_names.h"
#include "admin/plain/update.h"
#include "admin/post_origin.h"
#include "cgi/error_page.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "platform/password_hash.h"
#include "profile/document.h"
#include "profile/profile.h"

namespace admin {

using namespace accounts;

namespace {


enum class Kind { Add, Edit, Delete };

// What was posted.
struct Submission {
    AccountRecord Record; // the name without the blanks at its ends; Password is the first password field
    std::string PasswordAgain;
    std::string Version;
    std::array<std::string, AccountKeys.size()> Shown{};
};

Submission FetchSubmission() {
    Submission s;
    s.Record.UserName = profile::StripBlanks(FieldValue(UserNameField));
    for (size_t k = 0; k < AccountKeys.size(); ++k) {
        s.Record.Values[k] = FieldValue(AccountKeys[k].Name);
        s.Shown[k] = FieldValue(std::string(ShownPrefix) + std::string(AccountKeys[k].Name));
    }
    s.PasswordAgain = FieldValue(PasswordAgainField);
    s.Version = FieldValue(VersionField);
    return s;
}

// The fields an edit or delete form carries unseen: only a hand-made post gets them wrong.
void RefuseForgedIdentity(const Submission& s) {
    if (!IsAccountVersion(s.Version)) RefuseForgedForm("carries no account version");
    for (const std::string& shown : s.Shown)
        if (shown.size() > LongestValue || HoldsLineBreakOrNul(shown))
            RefuseForgedForm("carries a value longer than " + std::to_string(LongestValue) +
                             " characters or holding a line break");
}

std::vector<std::string> MistakesOf(const Submission& s) {
    std::vector<std::string> messages;
    for (const InputMistake& mistake : FindInputMistakes(s.Record)) {
        const std::string key = cgi::HtmlEscape(AccountKeys[mistake.key].Name);
        switch (mistake.kind) {
        case MistakeKind::NameEmpty: messages.push_back("Type a name for the account."); break;
        case MistakeKind::NameBadCharacter:
            messages.push_back("The name may not hold &quot;]&quot;, a line break or a NUL character.");
            break;
        case MistakeKind::NameControlCharacter:
            messages.push_back("The name may not hold a control character (such as a TAB): no link to the account "
                               "could carry it.");
            break;
        case MistakeKind::NameNoBreakSpace:
            messages.push_back("The name may not begin or end with a no-break space: the FTP server may take it for a "
                               "blank.");
            break;
        case MistakeKind::NameTooLong:
            messages.push_back("The name is longer than " + std::to_string(LongestAccountName) + " characters.");
            break;
        case MistakeKind::ValueBreaksLine:
            messages.push_back("The value of " + key + " may not hold a line break or a NUL character.");
            break;
        case MistakeKind::ValueTooLong:
            messages.push_back("The value of " + key + " is longer than " + std::to_string(LongestValue) + " characters.");
            break;
        case MistakeKind::PasswordTooLong:
            messages.push_back("The password is longer than " + std::to_string(platform::LongestPassword()) + " characters.");
            break;
        }
    }
    if (s.Record.Values[PasswordKey] != s.PasswordAgain)
        messages.push_back("The two passwords differ: type the same password in both fields.");
    return messages;
}

// The form again, filled with what was posted (never the passwords), the mistakes above it.
void SendFormAgain(const Submission& s, Kind kind, std::vector<std::string> mistakes,
                   PageStatus status = PageStatus::BadInput) {
    AccountForm form;
    form.Status = status;
    form.Adding = kind == Kind::Add;
    form.UserName = s.Record.UserName;
    form.Values = s.Record.Values;
    form.Values[PasswordKey].clear();
    form.Version = s.Version;
    form.Shown = s.Shown;
    if (!s.Record.Values[PasswordKey].empty() || !s.PasswordAgain.empty())
        mistakes.push_back("Passwords are not shown again: type the password in both fields once more.");
    form.Mistakes = std::move(mistakes);
    SendAccountForm(form);
}

enum class Verdict { Proceed, Exists, Gone, Stale };

struct Judgement {
    Verdict verdict = Verdict::Proceed;
    const profile::Section* section = nullptr;        // the account's section in the file judged, when there is one
    std::string account;                          // its name as the file spells it
    std::optional<profile::ProfileSectionCopy> now; // Stale: the section as it is now
};

// Whether the account file `current` allows the posted change.
Judgement Judge(const profile::Document* current, const Submission& s, Kind kind) {
    Judgement judgement;
    judgement.section = FindAccountSection(current, s.Record.UserName);
    if (judgement.section != nullptr) judgement.account = AccountNameOf(judgement.section->name);
    if (kind == Kind::Add) {
        if (judgement.section != nullptr) judgement.verdict = Verdict::Exists;
        return judgement;
    }
    if (judgement.section == nullptr) {
        judgement.verdict = Verdict::Gone;
        return judgement;
    }
    const std::string_view text = profile::SectionText(*current, *judgement.section);
    if (AccountVersion(text) != s.Version) {
        judgement.verdict = Verdict::Stale;
        judgement.now = profile::ProfileSectionCopy{std::string(judgement.section->name), std::string(text)};
    }
    return judgement;
}

void SendNotSavedStart() { SendExtrasPageStart("Morvane WWW --- Not Saved", "Morvane WWW --- Not Saved", PageStatus::Conflict); }

void SendStalePage(const Submission& s, const Judgement& judgement) {
    const AccountForm now = FormOfSection(*judgement.now);
    SendNotSavedStart();
    cgi::Send("<P>The account " + BoldName(now.UserName) +
              " was changed by someone else after your page was made; nothing was written. What changed:</P>");
    cgi::Send("<TABLE BORDER=\"1\">");
    cgi::Send("<TR><TH>Key</TH><TH>When your page was made</TH><TH>Now</TH></TR>");
    bool shown = false;
    for (size_t k = 0; k < AccountKeys.size(); ++k) {
        if (now.Shown[k] == s.Shown[k]) continue;
        shown = true;
        const std::string key(AccountKeys[k].Name);
        if (k == PasswordKey) cgi::Send("<TR><TD>" + key + "</TD><TD COLSPAN=\"2\">a new password was set</TD></TR>");
        else
            cgi::Send("<TR><TD>" + key + "</TD><TD>" + Html(s.Shown[k]) + "</TD><TD>" + Html(now.Shown[k]) + "</TD></TR>");
    }
    if (!shown)
        cgi::Send("<TR><TD COLSPAN=\"3\">lines of the account that the form does not show (other keys, comments)</TD></TR>");
    cgi::Send("</TABLE>");
    cgi::Send("<P>" + PageLink(AccountQuery("edit", now.UserName), "Reload the account") +
              " to see it as it is now (what you typed is not kept).</P>");
    SendExtrasPageEnd();
}

void SendRefusal(const Submission& s, Kind kind, const Judgement& judgement) {
    switch (judgement.verdict) {
    case Verdict::Proceed: return;
    case Verdict::Exists:
        SendFormAgain(s, kind,
                      {"An account named " + PageLink(AccountQuery("edit", judgement.account), judgement.account) +
                       " exists already (names are compared without regard to case): edit that account, or choose "
                       "another name for the new one."},
                      PageStatus::Conflict);
        return;
    case Verdict::Gone:
        SendNotSavedStart();
        cgi::Send("<P>There is no account " + BoldName(s.Record.UserName) +
                  " any more: it was deleted after your page was made. Nothing was written.</P>");
        SendExtrasPageEnd();
        return;
    case Verdict::Stale: SendStalePage(s, judgement); return;
    }
}

void SendDonePage(std::string_view heading, std::string_view account, std::string_view what, bool linkBack) {
    const std::string title = "Morvane WWW --- " + std::string(heading);
    SendExtrasPageStart(title, title);
    cgi::Send("<P>The account " + BoldName(account) + " " + Html(what) + "</P>");
    if (linkBack) cgi::Send("<P>" + PageLink(AccountQuery("edit", account), "Back to the account") + "</P>");
    SendExtrasPageEnd();
}

std::string KeyList(const std::vector<std::string>& keys) {
    std::string list;
    for (const std::string& key : keys) list += (list.empty() ? "" : ", ") + key;
    return list;
}

// The keys an add writes: Enable always (so that the section is made), the
// password when one was given, every other key that has a value.
profile::ProfileKeys AddedKeys(const Submission& s, const std::string& encrypted) {
    profile::ProfileKeys keys;
    for (const size_t k : KeyWriteOrder) {
        const std::string& value = k == PasswordKey ? encrypted : s.Record.Values[k];
        if (k == EnableKey || !value.empty()) keys.emplace_back(AccountKeys[k].Name, value);
    }
    return keys;
}

// The keys an edit writes: those whose posted value differs from what the
// form showed (the stored value, or the key's default where that is empty),
// and the password when a new one was given. The account is as the form
// showed it (its version matched), so what the form showed is read from it.
profile::ProfileKeys EditedKeys(const profile::Document& current, const profile::Section& section, const Submission& s,
                                 const std::string& encrypted) {
    profile::ProfileKeys keys;
    for (const size_t k : KeyWriteOrder) {
        const AccountKey& key = AccountKeys[k];
        if (k == PasswordKey) {
            if (!encrypted.empty()) keys.emplace_back(key.Name, encrypted);
            continue;
        }
        std::string shown = StoredValue(current, section, key.Name);
        if (shown.empty()) shown = key.EditDefault;
        if (s.Record.Values[k] != shown) keys.emplace_back(key.Name, s.Record.Values[k]);
    }
    return keys;
}

// The first look, without the lock, for a change with a password: one that
// would be refused is refused before the password program runs for nothing.
Judgement Foresee(const Submission& s, Kind kind) {
    const std::optional<profile::ProfileSectionCopy> copy =
        profile::GetProfileSection(AccountSection(s.Record.UserName), AccountFile());
    if (!copy) return Judge(nullptr, s, kind);
    const profile::Document document(copy->text);
    Judgement judgement = Judge(&document, s, kind);
    judgement.section = nullptr; // it points into `document`
    return judgement;
}

void SaveAccount(Kind kind) {
    const Submission s = FetchSubmission();
    if (kind == Kind::Edit) RefuseForgedIdentity(s);
    if (std::vector<std::string> mistakes = MistakesOf(s); !mistakes.empty()) return SendFormAgain(s, kind, std::move(mistakes));
    if (!s.Record.Values[PasswordKey].empty())
        if (const Judgement foreseen = Foresee(s, kind); foreseen.verdict != Verdict::Proceed)
            return SendRefusal(s, kind, foreseen);

    Judgement judgement;
    std::optional<AccountChange> change;
    {
        PasswordExchange exchange; // stale exchange files go first, and again when the block is left
        const std::string& password = s.Record.Values[PasswordKey];
        const std::string encrypted = password.empty() ? std::string() : exchange.Encrypt(password);
        change = CommitAccountChange(s.Record.UserName, [&](const profile::Document* current) -> std::optional<AccountChange> {
            judgement = Judge(current, s, kind);
            if (judgement.verdict != Verdict::Proceed) return std::nullopt;
            const profile::ProfileKeys keys =
                kind == Kind::Add ? AddedKeys(s, encrypted) : EditedKeys(*current, *judgement.section, s, encrypted);
            if (keys.empty()) return std::nullopt;
            return AccountChange{kind == Kind::Add ? "add" : "edit",
                                 kind == Kind::Add ? s.Record.UserName : judgement.account,
                                 KeysChangedBy(current, judgement.section, keys),
                                 {AccountSection(s.Record.UserName), keys, false}};
        });
        RemoveExchangeFiles();
    }
    judgement.section = nullptr; // it pointed into the file as read under the lock
    if (judgement.verdict != Verdict::Proceed) return SendRefusal(s, kind, judgement);
    if (kind == Kind::Add) return SendDonePage("Account Added", s.Record.UserName, "was added.", true);
    if (!change) return SendDonePage("Nothing Changed", judgement.account, "was not changed: the form held no change.", true);
    SendDonePage("Account Changed", change->Account, "was changed: " + KeyList(change->ChangedKeys) + ".", true);
}

void DeleteAccount() {
    const Submission s = FetchSubmission();
    RefuseForgedIdentity(s);
    Judgement judgement;
    const std::optional<AccountChange> change =
        CommitAccountChange(s.Record.UserName, [&](const profile::Document* current) -> std::optional<AccountChange> {
            judgement = Judge(current, s, Kind::Delete);
            if (judgement.verdict != Verdict::Proceed) return std::nullopt;
            // The audit log names the keys of the table the account held.
            std::vector<std::string> held;
            for (const AccountKey& key : AccountKeys)
                if (current->FindKey(*judgement.section, key.Name)) held.emplace_back(key.Name);
            return AccountChange{"delete", judgement.account, held, {AccountSection(s.Record.UserName), {}, true}};
        });
    judgement.section = nullptr; // it pointed into the file as read under the lock
    if (judgement.verdict != Verdict::Proceed) return SendRefusal(s, Kind::Delete, judgement);
    SendDonePage("Account Deleted", change ? change->Account : judgement.account, "was deleted.", false);
}

} // namespace

void ApplyExtrasPost() {
    const std::string action = FieldValue(ActionField);
    if (action.empty()) return UpdateAccount();
    cgi::SetErrorPageStatus("403 Forbidden");
    RefuseCrossSitePost();
    cgi::SetErrorPageStatus("");
    if (action == "add") return SaveAccount(Kind::Add);
    if (action == "edit") return SaveAccount(Kind::Edit);
    if (action == "delete") return DeleteAccount();
    if (action == "import-preview") return PreviewUploadedImport();
    if (action == "import") return ConfirmImport();
    if (action == "bulk-preview") return PreviewBulkChange();
    if (action == "bulk") return ApplyBulkChange();
    RefuseForgedForm("asks for an action this program does not know");
}

} // namespace admin

#include "admin/extras/update.h"

#include "accounts/account_file.h"
#include "accounts/change.h"
#include "accounts/edit_merge.h"
#include "accounts/password.h"
#include "accounts/rules.h"
#include "accounts/version.h"
#include "admin/extras/account_form.h"
#include "admin/extras/bulk.h"
#include "admin/extras/exchange.h"
#include "admin/extras/frame.h"
#include "admin/extras/restore.h"
#include "admin/form_names.h"
#include "admin/plain/update.h"
#include "admin/post_origin.h"
#include "cgi/error_page.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "platform/code_page.h"
#include "platform/password_hash.h"
#include "profile/document.h"
#include "profile/profile.h"

#include <algorithm>

namespace admin {

using namespace accounts;

namespace {

enum class Kind { Add, Edit, Delete };

// What was posted.
struct Submission {
    AccountRecord Record; // as the account file holds text: the name without the blanks at its ends; Password is the first password field
    std::string NameTyped; // the name as typed (UTF-8), without the blanks at its ends
    std::array<std::string, AccountKeys.size()> Typed{}; // each key's field as typed (UTF-8), to show again
    std::string PasswordAgain;
    std::string Version;
    std::array<std::string, AccountKeys.size()> Shown{};
    std::array<ConflictChoice, AccountKeys.size()> Choices{};
    std::vector<size_t> Conflicts; // the keys a form sent again after a conflict asks a choice for
    std::vector<FormMistake> Unheld; // fields holding a character the account file cannot hold
    bool IdentityUnheld = false;     // so does a hidden field: no form of this program makes that
};

// The field `name` as the account file holds text; a character it cannot
// hold is noted as a mistake about `field` (what is typed, kept as typed).
std::string TypedField(std::string_view name, std::string& typed, std::vector<FormMistake>& unheld, std::string_view what) {
    FieldText text = FieldTextOf(name);
    typed = std::move(text.Typed);
    if (!text.Unheld.empty()) unheld.push_back({std::string(name), UnheldMistakeHtml(what, text.Unheld)});
    return std::move(text.Stored);
}

// A hidden field, which only a hand-made post fills with what the code page cannot hold.
std::string HiddenValue(std::string_view name, bool& unheld) {
    FieldText text = FieldTextOf(name);
    if (!text.Unheld.empty()) unheld = true;
    return std::move(text.Stored);
}

Submission FetchSubmission(Kind kind) {
    Submission s;
    std::string typed;
    if (kind == Kind::Add) {
        s.Record.UserName = profile::StripBlanks(TypedField(UserNameField, typed, s.Unheld, "The name"));
        s.NameTyped = profile::StripBlanks(typed);
    } else {
        s.Record.UserName = profile::StripBlanks(HiddenValue(UserNameField, s.IdentityUnheld));
        s.NameTyped = platform::code_page::Utf8FromAnsi(s.Record.UserName);
    }
    for (size_t k = 0; k < AccountKeys.size(); ++k) {
        const std::string name(AccountKeys[k].Name);
        if (k == PasswordKey) {
            // Never shown again, and never named: not even one character of it goes on a page.
            const FieldText password = FieldTextOf(name);
            s.Record.Values[k] = password.Stored;
            if (!password.Unheld.empty() || !FieldTextOf(PasswordAgainField).Unheld.empty())
                s.Unheld.push_back({name, "The password holds a character that the account file's code page cannot hold "
                                          "(it is not shown: no password is). Choose a password without it."});
        } else {
            s.Record.Values[k] = TypedField(name, s.Typed[k], s.Unheld, "The value of " + name);
        }
        s.Shown[k] = HiddenValue(std::string(ShownPrefix) + name, s.IdentityUnheld);
        const std::string choice = FieldValue(std::string(ChoicePrefix) + name);
        if (choice == ChoiceTheirs) s.Choices[k] = ConflictChoice::KeepTheirs;
        else if (choice == ChoiceMine) s.Choices[k] = ConflictChoice::UseMine;
    }
    s.PasswordAgain = FieldTextOf(PasswordAgainField).Stored;
    s.Version = HiddenValue(VersionField, s.IdentityUnheld);
    const std::string conflicts = FieldValue(ConflictsField);
    for (size_t k = EnableKey; k < AccountKeys.size(); ++k)
        for (size_t at = 0; at <= conflicts.size();) {
            const size_t end = std::min(conflicts.find(',', at), conflicts.size());
            if (conflicts.substr(at, end - at) == AccountKeys[k].Name) s.Conflicts.push_back(k);
            at = end + 1;
        }
    return s;
}

// The fields an edit or delete form carries unseen: only a hand-made post gets them wrong.
void RefuseForgedIdentity(const Submission& s) {
    if (s.IdentityUnheld) RefuseForgedForm("carries a text the account file's code page cannot hold");
    if (!IsAccountVersion(s.Version)) RefuseForgedForm("carries no account version");
    // A value of any length: one stored by hand longer than LongestValue is
    // shown whole, and kept when the form leaves it as it is.
    for (const std::string& shown : s.Shown)
        if (HoldsLineBreakOrNul(shown)) RefuseForgedForm("carries a value holding a line break");
}

// Where a field stands on the form, for mistakes in the form's order: the
// choices of a conflict first, then the name, the passwords and the keys.
size_t FormPosition(const std::string& field) {
    if (field.starts_with(ChoicePrefix)) return 0;
    if (field == UserNameField) return 1;
    if (field == PasswordAgainField) return 3;
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        if (field == AccountKeys[k].Name) return k == PasswordKey ? 2 : 3 + k;
    return AccountKeys.size() + 3;
}

// Whether the edit form left key `k` as it showed it (or the administrator
// chose to keep the value stored): nothing of it is written.
bool LeftAsShown(const Submission& s, size_t k) {
    return s.Choices[k] == ConflictChoice::KeepTheirs ||
           profile::StripBlanks(s.Record.Values[k]) == ValueOnForm(k, s.Shown[k]);
}

std::vector<FormMistake> MistakesOf(const Submission& s, Kind kind) {
    std::vector<FormMistake> mistakes = s.Unheld;
    const auto unheld = [&](std::string_view field) {
        return std::any_of(s.Unheld.begin(), s.Unheld.end(), [&](const FormMistake& m) { return m.Field == field; });
    };
    const std::string name(UserNameField);
    for (const InputMistake& mistake : FindInputMistakes(s.Record)) {
        const std::string key(AccountKeys[mistake.key].Name);
        // A field holding what the code page cannot hold was taken as empty: its one mistake is said already.
        const bool nameMistake = mistake.kind == MistakeKind::NameEmpty || mistake.kind == MistakeKind::NameBadCharacter ||
                                 mistake.kind == MistakeKind::NameControlCharacter ||
                                 mistake.kind == MistakeKind::NameNoBreakSpace || mistake.kind == MistakeKind::NameTooLong;
        if (unheld(nameMistake ? name : key)) continue;
        // A value stored by hand that the edit form shows as it is, unchanged, is not written: no mistake.
        const bool valueMistake = mistake.kind == MistakeKind::ValueBreaksLine || mistake.kind == MistakeKind::ValueTooLong;
        if (valueMistake && kind == Kind::Edit && LeftAsShown(s, mistake.key)) continue;
        mistakes.push_back({nameMistake ? name : key, MistakeHtml(mistake)});
    }
    if (s.Record.Values[PasswordKey] != s.PasswordAgain && !unheld(AccountKeys[PasswordKey].Name))
        mistakes.push_back({std::string(AccountKeys[PasswordKey].Name), "The two passwords differ: type the same password in both fields."});
    for (const size_t k : s.Conflicts)
        if (s.Choices[k] == ConflictChoice::None)
            mistakes.push_back({std::string(ChoicePrefix) + std::string(AccountKeys[k].Name),
                                "Choose for " + std::string(AccountKeys[k].Name) +
                                    " whether to keep the value stored now or to save the one typed."});
    std::stable_sort(mistakes.begin(), mistakes.end(), [](const FormMistake& a, const FormMistake& b) {
        return FormPosition(a.Field) < FormPosition(b.Field);
    });
    return mistakes;
}

// The note a form sent again carries when passwords were typed.
void NotePasswordsNotShown(const Submission& s, std::vector<FormMistake>& mistakes) {
    if (!s.Record.Values[PasswordKey].empty() || !s.PasswordAgain.empty() ||
        !FieldTextOf(AccountKeys[PasswordKey].Name).Unheld.empty())
        mistakes.push_back({std::string(AccountKeys[PasswordKey].Name),
                            "Passwords are not shown again: type the password in both fields once more."});
}

// The form again, filled with what was posted (never the passwords), the mistakes above it.
void SendFormAgain(const Submission& s, Kind kind, std::vector<FormMistake> mistakes,
                   PageStatus status = PageStatus::BadInput) {
    AccountForm form;
    form.Status = status;
    form.Adding = kind == Kind::Add;
    form.UserName = s.Record.UserName;
    form.NameText = s.NameTyped;
    form.Values = s.Typed;
    form.Values[PasswordKey].clear();
    form.Version = s.Version;
    form.Shown = s.Shown;
    for (const size_t k : s.Conflicts) {
        // A choice made is kept as the field's text: the value stored when
        // the conflict was found (which Shown holds), or the one typed.
        if (s.Choices[k] == ConflictChoice::None) form.Conflicts.push_back(k);
        else if (s.Choices[k] == ConflictChoice::KeepTheirs)
            form.Values[k] = platform::code_page::Utf8FromAnsi(ValueOnForm(k, s.Shown[k]));
    }
    NotePasswordsNotShown(s, mistakes);
    form.Mistakes = std::move(mistakes);
    SendAccountForm(form);
}

enum class Verdict { Proceed, Exists, Gone, Stale, Conflict };

struct Judgement {
    Verdict verdict = Verdict::Proceed;
    const profile::Section* section = nullptr;      // the account's section in the file judged, when there is one
    std::string account;                            // its name as the file spells it
    std::optional<profile::ProfileSectionCopy> now; // Stale, Conflict: the section as it is now
    EditMerge merge;                                // Edit: the form's change merged with the account now
    bool changedMeanwhile = false;                  // the account's version is no longer the form's
};

// Whether the account file `current` allows the posted change. `password`
// is the new password's hash (or, for a first look, any text: it is not
// written then), "" for none.
Judgement Judge(const profile::Document* current, const Submission& s, Kind kind, const std::string& password) {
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
    judgement.changedMeanwhile = AccountVersion(text) != s.Version;
    if (kind == Kind::Delete) {
        // A deletion takes the account only as the page showed it.
        if (judgement.changedMeanwhile) judgement.verdict = Verdict::Stale;
    } else {
        FormEdit edit{s.Shown, s.Record.Values, s.Choices};
        edit.Posted[PasswordKey] = password;
        judgement.merge = MergeEdit(*current, *judgement.section, edit);
        if (judgement.merge.HasConflict()) judgement.verdict = Verdict::Conflict;
    }
    if (judgement.verdict != Verdict::Proceed)
        judgement.now = profile::ProfileSectionCopy{std::string(judgement.section->name), std::string(text)};
    return judgement;
}

void SendNotSavedStart() { SendExtrasPageStart("Morvane WWW --- Not Saved", "Morvane WWW --- Not Saved", PageStatus::Conflict); }

// A deletion refused: what changed since its page was made.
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
    cgi::Send("<P>" + PageLink(WithMenuState(AccountQuery("edit", now.UserName)), "Reload the account") +
              " to see it as it is now, or " + PageLink(WithMenuState(AccountQuery("delete", now.UserName)), "delete it as it is now") +
              ".</P>");
    SendExtrasPageEnd(MenuStateQuery());
}

// An edit whose keys conflict with changes made meanwhile: the form again,
// made from the account as it is now (its version and values), so that the
// next save is judged against now, with everything typed kept and a choice
// for each key both sides changed.
void SendConflictForm(const Submission& s, const Judgement& judgement) {
    AccountForm form = FormOfSection(*judgement.now);
    form.Heading = "Morvane WWW --- Not Saved";
    form.Status = PageStatus::Conflict;
    for (size_t k = EnableKey; k < AccountKeys.size(); ++k) {
        switch (judgement.merge.Keys[k]) {
        case KeyMerge::Untouched:
        case KeyMerge::AlreadySo: break; // the value stored now
        case KeyMerge::Written: form.Values[k] = s.Typed[k]; break;
        case KeyMerge::Conflict:
            form.Values[k] = s.Typed[k];
            form.Conflicts.push_back(k);
            break;
        }
    }
    form.PasswordSetMeanwhile = judgement.merge.Keys[PasswordKey] == KeyMerge::Conflict;
    form.Notes.push_back("<P>The account " + BoldName(form.UserName) +
                         " was changed by someone else after your page was made, and some keys you changed were changed "
                         "there too, to other values: nothing was written.</P>");
    form.Notes.push_back("<P>For each key below, choose which value to save, then save again. The form keeps everything "
                         "you typed, and is now made from the account as it is: the other changes made meanwhile are "
                         "kept.</P>");
    NotePasswordsNotShown(s, form.Mistakes);
    SendAccountForm(form);
}

// An edit of an account deleted meanwhile: an add form filled with what was
// typed, to add it again.
void SendDeletedMeanwhile(const Submission& s) {
    AccountForm form;
    form.Heading = "Morvane WWW --- Not Saved";
    form.Status = PageStatus::Conflict;
    form.NameText = s.NameTyped;
    form.Values = s.Typed;
    form.Values[PasswordKey].clear();
    form.Notes.push_back("<P>There is no account " + BoldName(s.Record.UserName) +
                         " any more: it was deleted after your page was made. Nothing was written.</P>");
    form.Notes.push_back("<P>To add it again with what your form held, check the values below, type a password for "
                         "it (passwords are never kept) and add it.</P>");
    SendAccountForm(form);
}

void SendRefusal(const Submission& s, Kind kind, const Judgement& judgement) {
    switch (judgement.verdict) {
    case Verdict::Proceed: return;
    case Verdict::Exists:
        SendFormAgain(s, kind,
                      {{std::string(UserNameField),
                        "An account named " + PageLink(WithMenuState(AccountQuery("edit", judgement.account)), judgement.account) +
                            " exists already (names are compared without regard to case): edit that account, or choose "
                            "another name for the new one."}},
                      PageStatus::Conflict);
        return;
    case Verdict::Gone:
        if (kind == Kind::Edit) return SendDeletedMeanwhile(s);
        SendNotSavedStart();
        cgi::Send("<P>There is no account " + BoldName(s.Record.UserName) +
                  " any more: it was deleted after your page was made. Nothing was written.</P>");
        SendExtrasPageEnd(MenuStateQuery());
        return;
    case Verdict::Stale: SendStalePage(s, judgement); return;
    case Verdict::Conflict: SendConflictForm(s, judgement); return;
    }
}

void SendDonePage(std::string_view heading, std::string_view account, std::string_view what, bool linkBack,
                  const std::vector<std::string>& notes = {}) {
    const std::string title = "Morvane WWW --- " + std::string(heading);
    SendExtrasPageStart(title, title);
    cgi::Send("<P>The account " + BoldName(account) + " " + Html(what) + "</P>");
    for (const std::string& note : notes) cgi::Send(note);
    if (linkBack) cgi::Send("<P>" + PageLink(WithMenuState(AccountQuery("edit", account)), "Back to the account") + "</P>");
    SendExtrasPageEnd(MenuStateQuery());
}

// What an edit's page says of the changes made meanwhile, which the edit kept.
std::vector<std::string> MeanwhileNotes(const Judgement& judgement) {
    if (!judgement.changedMeanwhile) return {};
    std::vector<std::string> kept;
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        if (judgement.merge.ChangedMeanwhile[k] && judgement.merge.Keys[k] != KeyMerge::Written)
            kept.emplace_back(AccountKeys[k].Name);
    if (kept.empty())
        return {"<P>Lines of the account that the form does not show (other keys, comments) were changed by someone "
                "else after your page was made; they were kept.</P>"};
    return {"<P>Changed by someone else after your page was made, and kept: " + KeyList(kept) + ".</P>"};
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

// The first look, without the lock, for a change with a password: one that
// would be refused is refused before the password program runs for nothing.
Judgement Foresee(const Submission& s, Kind kind) {
    const std::optional<profile::ProfileSectionCopy> copy =
        profile::GetProfileSection(AccountSection(s.Record.UserName), AccountFile());
    if (!copy) return Judge(nullptr, s, kind, s.Record.Values[PasswordKey]);
    const profile::Document document(copy->text);
    Judgement judgement = Judge(&document, s, kind, s.Record.Values[PasswordKey]);
    judgement.section = nullptr; // it points into `document`
    return judgement;
}

void SaveAccount(Kind kind) {
    const Submission s = FetchSubmission(kind);
    if (kind == Kind::Edit) RefuseForgedIdentity(s);
    if (std::vector<FormMistake> mistakes = MistakesOf(s, kind); !mistakes.empty())
        return SendFormAgain(s, kind, std::move(mistakes));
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
            judgement = Judge(current, s, kind, encrypted);
            if (judgement.verdict != Verdict::Proceed) return std::nullopt;
            const profile::ProfileKeys keys = kind == Kind::Add ? AddedKeys(s, encrypted) : judgement.merge.Writes;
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
    const std::vector<std::string> notes = MeanwhileNotes(judgement);
    if (change) return SendDonePage("Account Changed", change->Account, "was changed: " + KeyList(change->ChangedKeys) + ".", true, notes);
    std::vector<std::string> alreadySo;
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        if (judgement.merge.Keys[k] == KeyMerge::AlreadySo) alreadySo.emplace_back(AccountKeys[k].Name);
    SendDonePage("Nothing Changed", judgement.account,
                 alreadySo.empty() ? "was not changed: the form held no change."
                                   : "was not changed: it holds what the form held already (the same change was made "
                                     "meanwhile: " + KeyList(alreadySo) + ").",
                 true, notes);
}

void DeleteAccount() {
    const Submission s = FetchSubmission(Kind::Delete);
    RefuseForgedIdentity(s);
    Judgement judgement;
    const std::optional<AccountChange> change =
        CommitAccountChange(s.Record.UserName, [&](const profile::Document* current) -> std::optional<AccountChange> {
            judgement = Judge(current, s, Kind::Delete, "");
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
    if (action == "restore") return ConfirmRestore();
    if (action == "bulk-preview") return PreviewBulkChange();
    if (action == "bulk") return ApplyBulkChange();
    RefuseForgedForm("asks for an action this program does not know");
}

} // namespace admin

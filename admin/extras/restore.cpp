/*
 * Builds the backup list, the preview of restoring one backup and the page after a confirmed
 * restore. A preview compares the backup with the account file through PreviewRestore. When the
 * bytes differ, it offers a POST form carrying the backup's name and the FileVersion the preview
 * was made from. ConfirmRestore hands that version to RestoreBackupAtVersion; if the file changed
 * in between, nothing is written and the preview is sent again from the current file with a
 * Conflict status. A backup name is checked with IsBackupName before any read, and a
 * file-not-found failure while previewing or restoring becomes the page saying there is no such
 * backup.
 */
#include "admin/extras/restore.h"

#include "accounts/backups.h"
#include "accounts/installation.h"
#include "accounts/restore.h"
#include "accounts/time_stamps.h"
#include "accounts/version.h"
#include "admin/extras/account_form.h"
#include "admin/extras/frame.h"
#include "admin/page_addresses.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/output.h"
#include "cgi/text.h"
#include "platform/code_page.h"
#include "platform/errors.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace admin {

using namespace accounts;

namespace {

// The fields of the restore's query and confirmation.
constexpr std::string_view BackupField = "backup";          // the backup's file name
// Returned with the confirmation, so a restore is applied only to the file version the user
// previewed.
constexpr std::string_view FileVersionField = "FileVersion"; // of the account file the preview was made from

const std::string ListTitle = "Morvane WWW --- Backups";
const std::string PreviewTitle = "Morvane WWW --- Restore Preview";

std::string Cell(std::string_view html) { return "<TD>" + std::string(html) + "</TD>"; }

// Counts the differences of one kind, e.g. the Added ones among a mixed list.
size_t CountOf(const std::vector<AccountDifference>& differences, AccountDifference::Kind kind) {
    return static_cast<size_t>(std::count_if(differences.begin(), differences.end(),
                                             [&](const AccountDifference& difference) { return difference.What == kind; }));
}

// "the backup <B>name</B>, made <local time>," (or "The ...").
std::string TheBackup(std::string_view name, bool capital = false) {
    std::string text = (capital ? "The backup " : "the backup ") + BoldName(name);
    // The time is added only when BackupTime reads one from the name; otherwise the text ends at
    // the name.
    if (const std::optional<std::string> time = BackupTime(name)) text += ", made " + Html(LocalTimeText(*time)) + ",";
    return text;
}

void SendLinks() {
    cgi::Send("<P>" + PageLink(RestoreListQuery(), "All backups") + " - " + PageLink("view=history", "History of changes") +
              "</P>");
}

// The page for a backup name that is refused (`status` BadInput) or names no backup (Conflict).
void SendNoSuchBackup(std::string_view name, PageStatus status) {
    SendExtrasPageStart(PreviewTitle, PreviewTitle, status);
    // BadInput means the name is not in a backup's form. Conflict means it is, but the file is not
    // there, e.g. no longer kept after the list was shown.
    if (status == PageStatus::BadInput)
        cgi::Send("<P>Nothing can be restored from " + BoldName(name) + ": that is no name of a backup of the account file (" +
                  Html(CurrentInstallation().FileName) + ".yyyymmddThhmmssZ.bak, in the account file's folder).</P>");
    else
        cgi::Send("<P>There is no backup " + BoldName(name) + " (any more: only the newest " +
                  std::to_string(CurrentInstallation().BackupsKept) + " are kept). Nothing was written.</P>");
    SendLinks();
    SendExtrasPageEnd();
}

// The differences of one kind, in a table, when there are any.
void SendDifferences(const std::vector<AccountDifference>& differences, AccountDifference::Kind kind, std::string_view heading,
                     std::string_view keys) {
    const size_t count = CountOf(differences, kind);
    // A kind with no differences sends no table at all, rather than an empty one.
    if (count == 0) return;
    cgi::Send("<TABLE BORDER=\"1\"><CAPTION>" + std::string(heading) + ": " + std::to_string(count) + "</CAPTION>");
    cgi::Send("<TR><TH scope=\"col\">Account</TH><TH scope=\"col\">" + std::string(keys) + "</TH></TR>");
    for (const AccountDifference& difference : differences) {
        if (difference.What != kind) continue;
        // An account with no key of the table, or one whose keys are the same
        // while its section's other lines (comments, their order) differ.
        const std::string shown = !difference.Keys.empty() ? cgi::HtmlEscape(KeyList(difference.Keys))
                                  : kind == AccountDifference::Kind::Changed ? "lines no key shows (comments, the order of lines)"
                                                                             : "no key";
        cgi::Send("<TR>" + Cell(Html(difference.Account)) + Cell(shown) + "</TR>");
    }
    cgi::Send("</TABLE>");
}

void SendAllDifferences(const std::vector<AccountDifference>& differences, bool done) {
    using Kind = AccountDifference::Kind;
    // done switches the headings from what a restore would do to what it did.
    SendDifferences(differences, Kind::Added, done ? "Accounts added" : "Accounts it adds", "Keys it holds");
    SendDifferences(differences, Kind::Removed, done ? "Accounts removed" : "Accounts it removes", "Keys it held");
    SendDifferences(differences, Kind::Changed, done ? "Accounts changed" : "Accounts it changes", "Keys that change");
}

// What restoring the backup `name` changes, and the form that confirms it;
// `notice` (HTML) first.
void SendPreview(std::string_view name, const RestorePreview& preview, std::string_view notice,
                 PageStatus status = PageStatus::Ok) {
    SendExtrasPageStart(PreviewTitle, PreviewTitle, status);
    if (!notice.empty()) cgi::Send("<P><B>" + std::string(notice) + "</B></P>");
    const std::string backup = TheBackup(name);
    // Identical bytes leave nothing to confirm, so no form is sent.
    if (preview.SameBytes) {
        cgi::Send("<P>The account file holds " + backup + " already: restoring it would change nothing.</P>");
        SendLinks();
        SendExtrasPageEnd();
        return;
    }
    // Different bytes with no account difference still get the form, because a restore would still
    // rewrite the file's comments and line order.
    if (preview.Differences.empty())
        cgi::Send("<P>Restoring " + backup +
                  " changes no account: only lines no key shows (comments, the order of lines) differ.</P>");
    else
        cgi::Send("<P>Restoring " + backup + " changes " + Count(preview.Differences.size(), "account", "accounts") +
                  ":</P>");
    SendAllDifferences(preview.Differences, false);
    cgi::Send("<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" + CharsetField());
    cgi::Send(HiddenField(ActionField, "restore"));
    // The name and version go in hidden fields, so ConfirmRestore acts on exactly what was
    // previewed.
    cgi::Send(HiddenField(BackupField, name));
    cgi::Send(HiddenField(FileVersionField, preview.FileVersion));
    cgi::Send("<P><INPUT TYPE=\"SUBMIT\" VALUE=\"Restore the Backup\"> in place of the account file, in one change that "
              "is itself backed up and recorded in the history. Should someone change the file first, nothing is "
              "written and the preview is made again.</P>");
    cgi::Send("</FORM>");
    SendLinks();
    SendExtrasPageEnd();
}

// The preview of the backup `name`, or the page that says there is no such backup.
void PreviewBackup(std::string_view name, std::string_view notice = "", PageStatus status = PageStatus::Ok) {
    // The name is checked before any file is touched, so a malformed name never reaches
    // PreviewRestore.
    if (!IsBackupName(name)) return SendNoSuchBackup(name, PageStatus::BadInput);
    std::optional<RestorePreview> preview;
    try {
        preview = PreviewRestore(name);
    } catch (const platform::Failure& failure) {
        // Only file-not-found becomes the no-such-backup page; any other failure propagates to the
        // caller.
        if (failure.number != platform::ERR_FILE_NOT_FOUND) throw;
    }
    if (!preview) return SendNoSuchBackup(name, PageStatus::Conflict);
    SendPreview(name, *preview, notice, status);
}

void SendBackupList() {
    const std::vector<BackupFile> backups = ListBackups();
    SendExtrasPageStart(ListTitle, ListTitle);
    // An empty list has two readings, told apart by BackupsKept: backups turned off, or none made
    // yet.
    if (backups.empty()) {
        cgi::Send(CurrentInstallation().BackupsKept == 0
                      ? std::string("<P>No backup is kept: the configuration says Backups=0.</P>")
                      : "<P>No backup has been kept yet: the first change of the account file makes one.</P>");
    } else {
        const size_t kept = CurrentInstallation().BackupsKept;
        // With BackupsKept 0 and a non-empty list, the files shown were made earlier and are still
        // listed.
        cgi::Send("<P>" +
                  (kept == 0 ? std::string("No backup is made now (the configuration says Backups=0); these are left from before.")
                             : "Before each change the account file as it was is kept as a backup; the newest " +
                                   std::to_string(kept) + " are kept.") +
                  " Preview a backup to see what restoring it changes; nothing is written before you "
                  "confirm. Times are the server's local time, with their offset from UTC.</P>");
        cgi::Send("<TABLE BORDER=\"1\"><CAPTION>" + Count(backups.size(), "backup", "backups") + ", newest first</CAPTION>");
        cgi::Send("<TR><TH scope=\"col\">Backup</TH><TH scope=\"col\">Made</TH><TH scope=\"col\">Size (bytes)</TH>"
                  "<TH scope=\"col\">Restore</TH></TR>");
        for (const BackupFile& backup : backups)
            cgi::Send("<TR>" + Cell(Html(backup.Name)) + Cell(Html(LocalTimeText(backup.Time))) +
                      Cell(std::to_string(backup.Size)) + Cell("<a href=\"" + std::string(ProgramAddress) + "?" +
                                                               cgi::HtmlEscape(RestoreQuery(backup.Name)) +
                                                               "\" aria-label=\"Preview the restore of " +
                                                               Html(backup.Name) + "\">Preview</a>") +
                      "</TR>");
        cgi::Send("</TABLE>");
    }
    cgi::Send("<P>" + PageLink("view=history", "History of changes") + "</P>");
    SendExtrasPageEnd();
}

} // namespace

std::string RestoreListQuery() { return "view=restore"; }

std::string RestoreQuery(std::string_view name) {
    // A backup's name is the account file's and ASCII after it: the
    // characters a URL carries as they are stay so, readable in the address.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string query = "view=restore&" + std::string(BackupField) + "=";
    // Converted to UTF-8 first, the encoding of the forms' ACCEPT-CHARSET, so each non-ASCII
    // character is escaped as its UTF-8 bytes.
    for (const char c : platform::code_page::Utf8FromAnsi(name)) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits and "-._~" pass through. Any other byte becomes "%" and two upper-case
        // hex digits of its high and low half: a blank (0x20) becomes "%20", and "é" becomes
        // "%C3%A9".
        if (std::isalnum(byte) != 0 || std::string_view("-._~").find(c) != std::string_view::npos) {
            query += c;
        } else {
            query += '%';
            query += hex[byte >> 4];
            query += hex[byte & 15];
        }
    }
    return query;
}

void SendRestorePage() {
    // Presence decides: backup= goes to the preview even when empty, and an empty name then fails
    // IsBackupName and gets the BadInput page.
    if (!cgi::FieldPresent(BackupField)) return SendBackupList();
    PreviewBackup(FieldValue(BackupField));
}

void ConfirmRestore() {
    const std::string name = FieldValue(BackupField);
    const std::string version = FieldValue(FileVersionField);
    // The version is checked before the name; a form without a valid version is refused as forged
    // rather than answered with a preview.
    if (!IsAccountVersion(version)) RefuseForgedForm("carries no version of the account file");
    if (!IsBackupName(name)) return SendNoSuchBackup(name, PageStatus::BadInput);
    std::optional<RestoreOutcome> outcome;
    try {
        outcome = RestoreBackupAtVersion(name, version);
    } catch (const platform::Failure& failure) {
        if (failure.number != platform::ERR_FILE_NOT_FOUND) throw;
    }
    // nullopt here means the backup file was not found.
    if (!outcome) return SendNoSuchBackup(name, PageStatus::Conflict);
    // A changed file writes nothing and gets the new preview, with the notice first.
    if (outcome->FileChanged)
        return PreviewBackup(name,
                             "The account file was changed after your preview was made; nothing was written. This is "
                             "the preview again, from the account file as it is now.",
                             PageStatus::Conflict);
    const std::string title = "Morvane WWW --- Backup Restored";
    SendExtrasPageStart(title, title);
    // Written false with FileChanged false means the file already held the backup's bytes.
    if (!outcome->Written) {
        cgi::Send("<P>The account file holds " + TheBackup(name) + " already: nothing was written.</P>");
    } else {
        const std::vector<AccountDifference>& made = outcome->Differences;
        cgi::Send("<P>" + TheBackup(name, true) + " is restored: " +
                  Count(CountOf(made, AccountDifference::Kind::Added), "account", "accounts") + " added, " +
                  std::to_string(CountOf(made, AccountDifference::Kind::Removed)) + " removed, " +
                  std::to_string(CountOf(made, AccountDifference::Kind::Changed)) + " changed." +
                  (CurrentInstallation().BackupsKept > 0 ? " The account file as it was is kept as a backup." : "") +
                  " The restore is recorded in the history.</P>");
        SendAllDifferences(made, true);
    }
    SendLinks();
    SendExtrasPageEnd();
}

} // namespace admin

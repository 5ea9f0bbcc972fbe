#include "admin/extras/exchange.h"

#include "accounts/account.h"
#include "accounts/export.h"
#include "accounts/import.h"
#include "accounts/installation.h"
#include "accounts/version.h"
#include "admin/extras/account_form.h"
#include "admin/extras/frame.h"
#include "admin/page_addresses.h"
#include "cgi/html.h"
#include "cgi/multipart.h"
#include "cgi/output.h"
#include "platform/errors.h"
#include "platform/file_slots.h"

#include <algorithm>
#include <array>

namespace admin {

using namespace accounts;

namespace {

// The fields of the import's forms.
constexpr std::string_view ImportFileField = "ImportFile";       // the upload
constexpr std::string_view ImportNameField = "ImportName";       // the uploaded file's name, shown again
constexpr std::string_view ImportTextField = "ImportText";       // its bytes (ImportField)
constexpr std::string_view FileVersionField = "FileVersion";     // of the account file the preview was made from

constexpr std::string_view ExportDisposition = "Content-Disposition: attachment; filename=\"morvane-accounts.csv\"";
constexpr size_t ExportBlock = 1 << 16;

constexpr std::string_view Base64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The changes of `plan` whose action is `action`.
size_t Changes(const ImportPlan& plan, std::string_view action) {
    return static_cast<size_t>(std::count_if(plan.Changes.begin(), plan.Changes.end(),
                                             [&](const AccountChange& change) { return change.Action == action; }));
}

std::string Cell(std::string_view text) { return "<TD>" + Html(text) + "</TD>"; }

// "the file <B>name</B>" (or "The ..."), without the name when the browser sent none.
std::string TheFile(std::string_view name, bool capital = false) {
    std::string file = capital ? "The file" : "the file";
    if (!name.empty()) {
        file += ' ';
        file += BoldName(name);
    }
    return file;
}

// The upload form, with `mistake` (HTML) above it when there is one.
void SendImportForm(std::string_view mistake) {
    SendExtrasPageStart("Morvane WWW --- Import Accounts", "Morvane WWW --- Import Accounts",
                        mistake.empty() ? PageStatus::Ok : PageStatus::BadInput);
    if (!mistake.empty()) cgi::Send("<P><B>" + std::string(mistake) + "</B></P>");
    cgi::Send("<P>Import accounts from a CSV file, such as an export (" + PageLink("view=export", "Export to CSV") +
              ") changed in a spreadsheet. Its first line names UserName and any of the keys; every other line adds "
              "the account it names, or changes the account of that name (without regard to case). A key the "
              "file leaves out, or a Password left empty, stays as it is; a Password holds a password hash as the "
              "account file stores it, never a password.</P>");
    cgi::Send("<P>Nothing is written until you confirm the preview, and then every account at once or none. "
              "The file may have up to " + std::to_string(LargestBrowserImport) + " bytes (" +
              std::to_string(LargestBrowserImport / 1024) +
              " KiB) here; import a larger one with the command line (morvane-accounts import FILE).</P>");
    cgi::Send("<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\" ENCTYPE=\"multipart/form-data\" ACCEPT-CHARSET=\"UTF-8\">" +
              CharsetField());
    cgi::Send(HiddenField(ActionField, "import-preview"));
    cgi::Send("<LABEL FOR=\"import-file\">CSV file:</LABEL> <INPUT TYPE=\"file\" ID=\"import-file\" NAME=\"" +
              std::string(ImportFileField) + "\" ACCEPT=\".csv,text/csv\">");
    cgi::Send("<P><INPUT TYPE=\"SUBMIT\" VALUE=\"Preview the Import\">");
    cgi::Send("</FORM>");
    SendExtrasPageEnd();
}

// The table of the file's text; nullopt, with the upload form sent again
// saying why, for a text that is no such table.
std::optional<ImportTable> TableOrSay(std::string_view name, std::string_view text) {
    try {
        return TableFromCsv(text);
    } catch (const platform::Failure& failure) {
        if (failure.number != platform::ERR_INVALID_ARGUMENT) throw;
        SendImportForm("Nothing was imported: " + TheFile(name) + " is no table of accounts. " +
                       cgi::HtmlEscape(failure.description) + ".");
        return std::nullopt;
    }
}

void SendChangeTable(const ImportPlan& plan, std::string_view action, std::string_view heading, std::string_view keys) {
    const size_t count = Changes(plan, action);
    if (count == 0) return;
    cgi::Send("<P>" + std::string(heading) + ": " + std::to_string(count) + "</P>");
    cgi::Send("<TABLE BORDER=\"1\">");
    cgi::Send("<TR><TH>Account</TH><TH>" + std::string(keys) + "</TH></TR>");
    for (const AccountChange& change : plan.Changes)
        if (change.Action == action) cgi::Send("<TR>" + Cell(change.Account) + Cell(KeyList(change.ChangedKeys)) + "</TR>");
    cgi::Send("</TABLE>");
}

void SendUnchanged(const ImportPlan& plan) {
    if (plan.Unchanged > 0)
        cgi::Send("<P>" + Count(plan.Unchanged, "row changes", "rows change") +
                  " nothing: the account already holds what the file gives.</P>");
}

// What `plan` would do with the file `name` whose bytes are `text`; when no
// row is refused and something would change, the form that confirms it.
// `notice` (HTML) comes first.
void SendPreview(std::string_view name, std::string_view text, const ImportPlan& plan, std::string_view notice,
                 PageStatus status = PageStatus::Ok) {
    if (status == PageStatus::Ok && !plan.Refused.empty()) status = PageStatus::BadInput;
    SendExtrasPageStart("Morvane WWW --- Import Preview", "Morvane WWW --- Import Preview", status);
    if (!notice.empty()) cgi::Send("<P><B>" + std::string(notice) + "</B></P>");
    const size_t rows = plan.Changes.size() + plan.Refused.size() + plan.Unchanged;
    cgi::Send("<P>" + TheFile(name, true) + " has " + Count(rows, "row", "rows") + " of accounts.</P>");
    if (!plan.Refused.empty()) {
        cgi::Send("<P>Nothing can be imported from it: " + Count(plan.Refused.size(), "row is", "rows are") +
                  " refused. Correct them in the file and upload it again.</P>");
        cgi::Send("<TABLE BORDER=\"1\">");
        cgi::Send("<TR><TH>Line</TH><TH>Account</TH><TH>Why it is refused</TH></TR>");
        for (const RefusedRow& row : plan.Refused)
            cgi::Send("<TR>" + Cell(std::to_string(row.Number)) + Cell(row.Name) + Cell(row.Reason) + "</TR>");
        cgi::Send("</TABLE>");
    }
    SendChangeTable(plan, "add", "Accounts to add", "Keys it gets");
    SendChangeTable(plan, "edit", "Accounts to change", "Keys that change");
    SendUnchanged(plan);
    if (plan.Refused.empty() && plan.Changes.empty()) {
        cgi::Send("<P>There is nothing to import: every account already holds what the file gives.</P>");
    } else if (plan.Refused.empty()) {
        cgi::Send("<FORM METHOD=\"POST\" ACTION=\"" + std::string(ProgramAddress) + "\" ACCEPT-CHARSET=\"UTF-8\">" + CharsetField());
        cgi::Send(HiddenField(ActionField, "import"));
        cgi::Send(HiddenField(ImportNameField, name));
        cgi::Send(HiddenField(FileVersionField, plan.FileVersion));
        cgi::Send(HiddenField(ImportTextField, ImportField(text)));
        cgi::Send("<P><INPUT TYPE=\"SUBMIT\" VALUE=\"Import\"> these accounts, all in one change of the account file. "
                  "Should someone change the file first, nothing is written and the preview is made again.</P>");
        cgi::Send("</FORM>");
    }
    cgi::Send("<P>" + PageLink("view=import", "Choose another file") + "</P>");
    SendExtrasPageEnd();
}

// The bytes of an upload: at most LargestBrowserImport and one more.
std::string UploadedBytes(const cgi::FileField& file) {
    const int16_t slot = platform::FreeFile();
    platform::OpenForInput(slot, file.TempPath);
    std::string bytes;
    try {
        std::array<char, 1 << 16> block;
        while (bytes.size() <= LargestBrowserImport) {
            const size_t got = platform::ReadBytes(slot, block.data(), block.size());
            if (got == 0) break;
            bytes.append(block.data(), got);
        }
    } catch (const platform::Failure&) {
        platform::CloseSlot(slot);
        throw;
    }
    platform::CloseSlot(slot);
    return bytes;
}

} // namespace

std::string ImportField(std::string_view bytes) {
    std::string field;
    field.reserve((bytes.size() + 2) / 3 * 4);
    uint32_t bits = 0;
    int held = 0; // bits not yet written
    for (const char c : bytes) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        held += 8;
        while (held >= 6) {
            held -= 6;
            field += Base64Url[(bits >> held) & 63];
        }
        bits &= (1u << held) - 1;
    }
    if (held > 0) field += Base64Url[(bits << (6 - held)) & 63];
    return field;
}

std::optional<std::string> BytesOfImportField(std::string_view field) {
    // A lone character past a group of four holds less than a byte: no encoding ends so.
    if (field.size() % 4 == 1) return std::nullopt;
    std::string bytes;
    bytes.reserve(field.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int held = 0;
    for (const char c : field) {
        const size_t value = Base64Url.find(c);
        if (value == std::string_view::npos) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 255);
            bits &= (1u << held) - 1;
        }
    }
    // The bits left over are the padding of the last character: an encoding leaves them 0.
    if (bits != 0) return std::nullopt;
    return bytes;
}

void SendExport() {
    // The header goes with the first block of records, once the account file
    // is open and read that far: a missing file (or any failure before) gets
    // the error page as every page does. A failure after a block went out
    // can only end the download short, the error page after its records.
    std::string out;
    AppendExportHeader(out, false);
    bool started = false;
    const auto send = [&] {
        if (!started) {
            const std::string_view fields[] = {ExportDisposition};
            cgi::SendResponseHeader("text/csv", fields);
            started = true;
        }
        cgi::SendB(out);
        out.clear();
    };
    ForEachAccount([&](const Account& account) {
        AppendExportRecord(out, account, false);
        if (out.size() >= ExportBlock) send();
        return true;
    });
    send();
}

void SendImportPage() { SendImportForm(""); }

void PreviewUploadedImport() {
    const cgi::FileField* upload = nullptr;
    for (const cgi::FileField& file : cgi::FileFields)
        if (file.FieldName == ImportFileField && !file.ClientFileName.empty()) upload = &file;
    if (upload == nullptr) return SendImportForm("Choose the CSV file to import.");
    const std::string& name = upload->BaseFileName;
    if (static_cast<size_t>(upload->Size) > LargestBrowserImport)
        return SendImportForm("Nothing was imported: " + TheFile(name) + " has " + std::to_string(upload->Size) +
                              " bytes, more than the " + std::to_string(LargestBrowserImport) +
                              " the browser's import takes. Import it in parts, or with the command line.");
    const std::string text = UploadedBytes(*upload);
    if (text.size() > LargestBrowserImport) // it grew after it was counted: never, but the page must still fit
        return SendImportForm("Nothing was imported: " + TheFile(name) + " is too large for the browser's import.");
    const std::optional<ImportTable> table = TableOrSay(name, text);
    if (!table) return;
    SendPreview(name, text, PreviewImport(*table), "");
}

void ConfirmImport() {
    const std::string name = FieldValue(ImportNameField);
    const std::string version = FieldValue(FileVersionField);
    const std::optional<std::string> text = BytesOfImportField(FieldValue(ImportTextField));
    if (!IsAccountVersion(version)) RefuseForgedForm("carries no version of the account file");
    if (!text) RefuseForgedForm("carries no file to import");
    const std::optional<ImportTable> table = TableOrSay(name, *text);
    if (!table) return;
    const ImportPlan plan = CommitImport(*table, version);
    if (plan.FileChanged)
        return SendPreview(name, *text, plan,
                           "The account file was changed after your preview was made; nothing was written. This is "
                           "the preview again, from the account file as it is now.",
                           PageStatus::Conflict);
    // Only a form this program did not make gets here with a refused row.
    if (!plan.Refused.empty()) return SendPreview(name, *text, plan, "Nothing was written.");

    SendExtrasPageStart("Morvane WWW --- Accounts Imported", "Morvane WWW --- Accounts Imported");
    const size_t added = Changes(plan, "add");
    if (plan.Changes.empty()) {
        cgi::Send("<P>" + TheFile(name, true) + " changed nothing: every account already holds what it gives.</P>");
    } else {
        cgi::Send("<P>" + TheFile(name, true) + " is imported: " + Count(added, "account", "accounts") + " added, " +
                  std::to_string(plan.Changes.size() - added) + " changed." +
                  (CurrentInstallation().BackupsKept > 0 ? " The account file as it was is kept as a backup." : "") +
                  "</P>");
        SendChangeTable(plan, "add", "Accounts added", "Keys it got");
        SendChangeTable(plan, "edit", "Accounts changed", "Keys that changed");
    }
    SendUnchanged(plan);
    SendExtrasPageEnd();
}

} // namespace admin

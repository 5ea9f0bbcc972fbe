// Whole runs of the extras' export and import (Extras=YES): the CSV download
// beside the command line's export, the preview of an uploaded file (what it
// adds and changes, the rows it refuses), its confirmation in one
// replacement, a confirmation made stale by a change meanwhile, posts from
// other sites, and an export imported again changing nothing.
#include "tests/process/extras_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using admin_testing::DataFolder;
using admin_testing::ErrorPage;
using admin_testing::kStage;
using extras_testing::ExtrasPageHeader;
using extras_testing::AuditFieldsAfterTime;
using extras_testing::AuditLines;
using extras_testing::Backups;
using extras_testing::Holds;
using extras_testing::PostedForm;
using testing_support::ProcessResult;
using testing_support::ReadTextFile;

const std::vector<std::string> kClient = {"REMOTE_USER=admin", "REMOTE_ADDR=10.0.0.7"};
// Delimits the multipart parts that ImportForm::Body writes, so it must not occur inside any
// uploaded bytes or the server would cut the file at it.
const std::string kBoundary = "----import-boundary-7c1e";
// The headers the web export writes before the CSV; the download test expects exactly these
// followed by the command line's output, and the round-trip test strips them by their length.
const std::string kCsvHeader = "Content-Type: text/csv\r\n"
                               "Content-Disposition: attachment; filename=\"morvane-accounts.csv\"\r\n\r\n";
// The header record of an export: UserName and 25 keys, so every account's row has 26 fields, left
// empty where the account lacks the key.
const std::string kExportColumns = "UserName,Enable,Group,HomeDir,LoginMesFile,HideHidden,RelPaths,AlwaysAllowLogin,"
                                   "OneLoginPerIP,RatiosEnable,Ratios,RatioUp,RatioDown,RatiosCredit,QuotaEnable,"
                                   "QuotaMaxCurrent,Access1,Access2,Access3,Access4,Access5,Access6,Access7,Access8,"
                                   "Access9,Access10\r\n";

// The upload form of the import page, as a browser posts it: its hidden
// fields (_charset_ filled in) and the file in its file field, multipart.
struct ImportForm {
    // Hidden fields in page order, their values HTML-unescaped, except _charset_, which gets the
    // encoding the browser posts in.
    std::vector<std::pair<std::string, std::string>> hidden;
    // The NAME of the file input; if the form held several, the last one seen would win.
    std::string fileField;

    // Throws std::invalid_argument when the page has no posting form, the form is not multipart,
    // or it has no file input; the upload-error test relies on this to check the upload form came
    // back.
    explicit ImportForm(const std::string& page) {
        const size_t start = page.find("<FORM METHOD=\"POST\"");
        if (start == std::string::npos) throw std::invalid_argument("no form that posts in: " + page);
        // Cuts the form at its first "</FORM>"; with none, substr takes the rest of the page.
        const std::string form = page.substr(start, page.find("</FORM>", start) - start);
        if (!Holds(form, "ENCTYPE=\"multipart/form-data\"")) throw std::invalid_argument("no upload form: " + form);
        // Attributes must come in the order TYPE, optional ID, NAME, optional VALUE with nothing
        // between them; an input written otherwise is not collected, and a hidden input without
        // VALUE gets an empty value from the unmatched group.
        static const std::regex input(R"re(<INPUT TYPE="(hidden|file)"(?: ID="[^"]*")? NAME="([^"]*)"(?: VALUE="([^"]*)")?)re");
        // Text inputs and choices are not collected here, unlike PostedForm; only hidden and file
        // inputs matter to the upload.
        for (std::sregex_iterator it(form.begin(), form.end(), input), end; it != end; ++it) {
            if ((*it)[1] == "file") fileField = (*it)[2];
            else if ((*it)[2] == "_charset_") hidden.emplace_back("_charset_", "UTF-8"); // as the browser fills it
            else hidden.emplace_back((*it)[2], admin_testing::HtmlUnescaped((*it)[3]));
        }
        if (fileField.empty()) throw std::invalid_argument("no file field: " + form);
    }

    // An empty `fileName` is a form sent with no file chosen.
    std::string Body(const std::string& fileName, const std::string& bytes) const {
        // Hidden parts come first in page order, then the file part; the body ends with the
        // closing delimiter, the boundary followed by "--".
        std::string body;
        for (const auto& [name, value] : hidden)
            body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        // With an empty file name the part is typed application/octet-stream, as a browser sends a
        // file field left empty; otherwise text/csv.
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + fileField + "\"; filename=\"" +
                fileName + "\"\r\nContent-Type: " + (fileName.empty() ? "application/octet-stream" : "text/csv") +
                "\r\n\r\n" + bytes + "\r\n";
        return body + "--" + kBoundary + "--\r\n";
    }
};

struct ExchangeData : DataFolder {
    // Extras are switched on before the account file is written, so every request in a test sees
    // both.
    explicit ExchangeData(const std::string& accounts) {
        EnableExtras();
        WriteAccounts(accounts);
    }

    // The whole standard output of the GET, CGI headers included, which is what the download test
    // compares.
    std::string Export() const { return Get("view=export").out; }
    std::string CommandLineExport() const {
        // Runs the command-line tool with no environment and empty input; the exit code is only
        // expected, so a failing run is reported and the test still compares its output.
        const ProcessResult result = Run({}, "", MORVANE_ACCOUNTS_EXE, {"export"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    // The page that previews `csv` uploaded as `fileName` through the import page's form.
    std::string Preview(const std::string& csv, const std::string& fileName = "accounts.csv",
                        std::vector<std::string> headers = SameOriginHeaders()) const {
        // Each preview fetches the import page again and fills the form it shows at that moment,
        // then attaches `csv` under `fileName`.
        const std::string body = ImportForm(Get("view=import").out).Body(fileName, csv);
        // Headers passed in replace the same-origin ones, which is how the cross-site test sends
        // foreign origins; the client's user and address are always added.
        headers.insert(headers.end(), kClient.begin(), kClient.end());
        headers.push_back("REQUEST_METHOD=POST");
        headers.push_back("CONTENT_TYPE=multipart/form-data; boundary=" + kBoundary);
        // The length is the body's byte count, so a CSV holding non-ASCII bytes is still sent
        // whole.
        headers.push_back("CONTENT_LENGTH=" + std::to_string(body.size()));
        return Run(std::move(headers), body).out;
    }

    // Posts the form URL-encoded as PostedForm::Body writes it, with the same client user and
    // address.
    std::string Submit(const PostedForm& form) const { return Post(form.Body(), kClient).out; }

    // True when c/temp holds any file; the tests expect it empty after every preview, accepted or
    // refused, so an upload must leave nothing behind.
    bool UploadsLeft() const { return !testing_support::FileNames(Root() + "/c/temp").empty(); }
};

// The rows of the page's table that follows `heading`, each row's cells joined by "|".
std::vector<std::string> TableAfter(const std::string& page, const std::string& heading) {
    std::vector<std::string> rows;
    // With the heading absent the result is empty, which the tests also take as "no such table".
    const size_t at = page.find(heading);
    if (at == std::string::npos) return rows;
    // `end` may be npos; substr then takes the page to its end.
    const size_t end = page.find("</TABLE>", at);
    // Only rows made wholly of TD cells holding no '<' match, so header rows of TH cells and cells
    // with links are skipped; entities such as "&lt;" hold no '<' and stay as written.
    static const std::regex row("<TR>((?:<TD>[^<]*</TD>)+)</TR>");
    const std::string table = page.substr(at, end - at);
    for (std::sregex_iterator it(table.begin(), table.end(), row), none; it != none; ++it) {
        std::string cells = std::regex_replace((*it)[1].str(), std::regex("</TD><TD>"), "|");
        // Drops the leading "<TD>" (4 characters) and trailing "</TD>" (5):
        // "<TD>bob</TD><TD>Group</TD>" becomes "<TD>bob|Group</TD>", 18 characters, and substr(4,
        // 9) leaves "bob|Group".
        rows.push_back(cells.substr(4, cells.size() - 9));
    }
    return rows;
}

// RFC 4648's URL-safe alphabet, without padding.
std::string Base64Url(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        // The last group may hold only 1 or 2 bytes; every earlier one holds 3.
        const size_t n = std::min<size_t>(3, bytes.size() - at);
        uint32_t group = 0;
        // Packs up to three bytes big-endian into 24 bits, zero-filling the bytes past the end.
        for (size_t i = 0; i < 3; ++i) group = group << 8 | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        // Emits n + 1 six-bit characters, taken from the top of the 24 bits down: 3 bytes give 4
        // characters, 2 give 3, 1 gives 2, and no '=' is ever written.
        for (size_t i = 0; i <= n; ++i) text += kAlphabet[(group >> (18 - 6 * i)) & 63];
    }
    return text;
}

// Only a preview that can be confirmed carries the hidden Action=import field; one with refused
// rows or nothing to do has none.
bool OffersConfirmation(const std::string& page) { return Holds(page, "<INPUT TYPE=\"hidden\" NAME=\"Action\" VALUE=\"import\">"); }

TEST(ExtrasExport, IsTheCommandLinesCsvAsADownload) {
    std::string many;
    for (int n = 0; n < 3000; ++n) many += "[USER=user" + std::to_string(n) + "]\r\nGroup=a group of " + std::to_string(n) + "\r\n";
    // The first case's expected CSV shows the comment and [Global] giving no row, Password and
    // Custom given no column, " staff " trimmed, a field holding a comma or quote quoted with its
    // quotes doubled, the byte \xfc passed as it is, a key line without '=' giving an empty field,
    // and the later "user=BOB" section giving no second row.
    const struct {
        std::string what;
        std::string accounts;
        std::string csv; // "" where only the command line's export says what it is
    } cases[] = {
        {"quoting, the file's own bytes, no password hashes",
         "; made by hand\r\n[Global]\r\nGroup=not an account\r\n"
         "[USER=bob]\r\nPassword=$y$j9T$secret\r\nGroup = staff \r\nHomeDir=D:\\ftp\\bob\r\nAccess1=D:\\pub,RL\r\n"
         "[USER=M\xfcller, \"Jr\"]\r\nEnable=NO\r\nLoginMesFile\r\nCustom=kept\r\n"
         "[user=BOB]\r\nGroup=the second section of a name\r\n",
         kExportColumns + "bob,,staff,D:\\ftp\\bob,,,,,,,,,,,,,\"D:\\pub,RL\",,,,,,,,,\r\n"
                          "\"M\xfcller, \"\"Jr\"\"\",NO,,,,,,,,,,,,,,,,,,,,,,,,\r\n"},
        {"no account", "[Global]\r\n", kExportColumns},
        {"many blocks", many, ""},
    };
    // Each case gets a fresh data folder, so no case sees another's account file.
    for (const auto& c : cases) {
        ExchangeData data(c.accounts);
        const std::string download = data.Export();
        const std::string csv = data.CommandLineExport();
        if (!c.csv.empty()) {
            EXPECT_EQ(csv, c.csv) << c.what;
        }
        // The download must be exactly the command line's CSV behind the two headers, for the 3000
        // accounts of the last case too.
        EXPECT_EQ(download, kCsvHeader + csv) << c.what;
        // Password hashes here begin with "$y$"; none may reach the download.
        EXPECT_FALSE(Holds(download, "$y$")) << c.what;
        // Exporting leaves the account file byte for byte as written.
        EXPECT_EQ(data.Accounts(), c.accounts) << c.what;
    }
}

TEST(ExtrasExport, WithoutAnAccountFileIsTheErrorPageAndNoDownload) {
    ExchangeData data("");
    // The file is written by the constructor and then removed, so the export finds no account
    // file.
    std::remove(data.AccountFilePath().c_str());
    EXPECT_EQ(data.Export(), ErrorPage(kStage, "Error: 53 - File not found: D:\\ftp\\morvane.ini. To find what is missing, "
                                               "run &quot;morvane-accounts check&quot; as the web server's account: "
                                               "it tests each thing the program needs and says what to do"));
}

TEST(ExtrasImport, ThePreviewListsWhatTheFileAddsAndChangesAndWritesNothing) {
    const std::string before = "[USER=alice]\r\nPassword=$y$alice\r\nEnable=YES\r\nGroup=staff\r\n"
                               "[USER=bob]\r\nEnable=NO\r\nGroup=staff\r\n";
    ExchangeData data(before);
    // Four rows: alice as she is, BOB differing from bob only in letter case, a name with HTML's
    // special characters, and a quoted name holding a comma.
    const std::string csv = "UserName,Enable,Group,HomeDir\r\n"
                            "alice,YES,staff,\r\n"
                            "BOB,YES,guests,D:\\ftp\\bob\n" // a line end as other systems write it
                            "carol <&>,,guests,\r\n"
                            "\"dave, jr\",NO,,\r\n";
    // The file name holds '<' and '>' so the page must show it escaped.
    const std::string page = data.Preview(csv, "new <class>.csv");
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Import Preview"))) << page;
    EXPECT_TRUE(Holds(page, "<P>The file <B>new &lt;class&gt;.csv</B> has 4 rows of accounts.</P>")) << page;
    // carol is listed with Enable though her Enable cell is empty, as an added account is written
    // with Enable=YES (see the confirmation test); dave gets only Enable because his Group cell is
    // empty.
    EXPECT_EQ(TableAfter(page, "Accounts to add: 2"),
              (std::vector<std::string>{"carol &lt;&amp;&gt;|Enable, Group", "dave, jr|Enable"}));
    // BOB is matched to bob without regard to case and listed under the account file's spelling;
    // his LF-only line end is read like CR LF.
    EXPECT_EQ(TableAfter(page, "Accounts to change: 1"), std::vector<std::string>{"bob|Enable, Group, HomeDir"});
    EXPECT_TRUE(Holds(page, "<P>1 row changes nothing: the account already holds what the file gives.</P>")) << page;
    EXPECT_FALSE(Holds(page, "refused")) << page;
    // The confirmation is the preview's own posting form, as a browser would submit it.
    const PostedForm confirmation(page);
    EXPECT_EQ(confirmation["Action"], "import");
    EXPECT_EQ(confirmation["ImportName"], "new <class>.csv");
    // Sixteen lowercase hex digits; the last test of this file shows uppercase ones refused.
    EXPECT_TRUE(std::regex_match(confirmation["FileVersion"], std::regex("[0-9a-f]{16}"))) << confirmation["FileVersion"];
    // ImportText holds only letters, digits, '-' and '_', which PostedForm::Body leaves unencoded.
    EXPECT_TRUE(std::regex_match(confirmation["ImportText"], std::regex("[A-Za-z0-9_-]+"))) << "posted as it is";

    // A preview writes nothing: the account file, the audit log, the backups and the upload folder
    // stay as they were.
    EXPECT_EQ(data.Accounts(), before);
    EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
    EXPECT_EQ(Backups(data), std::vector<std::string>{});
    EXPECT_FALSE(data.UploadsLeft());
}

TEST(ExtrasImport, TheConfirmationWritesEveryAccountInOneReplacement) {
    const std::string before = "[USER=alice]\r\nPassword=$y$alice\r\nEnable=YES\r\nGroup=staff\r\n"
                               "[USER=bob]\r\nEnable=NO\r\nGroup=staff\r\n";
    ExchangeData data(before);
    // The Password column carries a hash, which an import takes; alice's empty Password cell
    // leaves her hash as it is.
    const std::string csv = "UserName,Enable,Group,HomeDir,Password\r\n"
                            "alice,YES,staff,,\r\n"
                            "BOB,YES,guests,D:\\ftp\\bob,$y$new\r\n"
                            "carol,,guests,,\r\n"
                            "\"dave, jr\",NO,,,\r\n";
    // Preview and confirmation in one go, the confirmation being the preview page's form posted
    // back.
    const std::string page = data.Submit(PostedForm(data.Preview(csv)));
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Accounts Imported"))) << page;
    EXPECT_TRUE(Holds(page, "<P>The file <B>accounts.csv</B> is imported: 2 accounts added, 1 changed.")) << page;
    EXPECT_EQ(TableAfter(page, "Accounts added: 2"), (std::vector<std::string>{"carol|Enable, Group", "dave, jr|Enable"}));
    // The keys are listed Enable, Password, Group, HomeDir, not in the CSV's column order.
    EXPECT_EQ(TableAfter(page, "Accounts changed: 1"), std::vector<std::string>{"bob|Enable, Password, Group, HomeDir"});
    // Existing keys are replaced in place and new ones appended after them; bob keeps the spelling
    // the file had, carol gets Enable=YES, and alice's section is untouched.
    EXPECT_EQ(data.Accounts(), "[USER=alice]\r\nPassword=$y$alice\r\nEnable=YES\r\nGroup=staff\r\n"
                               "[USER=bob]\r\nEnable=YES\r\nGroup=guests\r\nPassword=$y$new\r\nHomeDir=D:\\ftp\\bob\r\n"
                               "[USER=carol]\r\nEnable=YES\r\nGroup=guests\r\n"
                               "[USER=dave, jr]\r\nEnable=NO\r\n");
    std::vector<std::string> log;
    // The time field differs per run, so only the fields after it are compared.
    for (const std::string& line : AuditLines(data)) log.push_back(AuditFieldsAfterTime(line));
    // One line per written account, the edit of bob before the two adds.
    EXPECT_EQ(log, (std::vector<std::string>{"admin\t10.0.0.7\tedit\tbob\tEnable,Password,Group,HomeDir",
                                             "admin\t10.0.0.7\tadd\tcarol\tEnable,Group",
                                             "admin\t10.0.0.7\tadd\tdave, jr\tEnable"}));
    const std::vector<std::string> backups = Backups(data);
    // The whole import makes a single backup, holding the file as it was before.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadTextFile(data.Root() + "/d/ftp/" + backups[0]), before);
}

TEST(ExtrasImport, ARefusedRowWritesNothingAndThePreviewSaysWhy) {
    const std::string before = "[USER=bob]\r\nGroup=staff\r\n";
    ExchangeData data(before);
    const std::string csv = "UserName,Password,Group\r\n"
                            "ok,,g\r\n"
                            ",,g\r\n"
                            "bad]name,,g\r\n"
                            "carol,secret,g\r\n"
                            "OK,,h\r\n"
                            "long,," + std::string(4097, 'x') + "\r\n"
                            "bob,,new\r\n";
    const std::string page = data.Preview(csv);
    EXPECT_TRUE(Holds(page, "<P>Nothing can be imported from it: 5 rows are refused.")) << page;
    // "OK" repeats "ok" because names compare without regard to case; the reasons name the
    // offending value, escaped for HTML.
    EXPECT_EQ(TableAfter(page, "Why it is refused"),
              (std::vector<std::string>{
                  "3||no name",
                  "4|bad]name|the name holds &quot;]&quot;, a line break or a NUL character",
                  "5|carol|the Password is no password hash (an import takes the hashes the account file stores, never "
                  "a clear password)",
                  "6|OK|the table gives this account twice (first at 2)",
                  "7|long|the value of Group is longer than 4096 characters",
              }))
        << page;
    // What the other rows would do is listed, but nothing can be confirmed.
    EXPECT_EQ(TableAfter(page, "Accounts to change: 1"), std::vector<std::string>{"bob|Group"});
    EXPECT_FALSE(OffersConfirmation(page)) << page;

    // A confirmation made by hand is refused under the lock all the same.
    PostedForm handMade(data.Preview("UserName,Group\r\nbob,fine\r\n"));
    // Swaps in the refused table encoded as the preview would carry it; the server checks the rows
    // again at confirmation and refuses it.
    handMade.Set("ImportText", Base64Url(csv));
    const std::string refused = data.Submit(handMade);
    EXPECT_TRUE(Holds(refused, "<P><B>Nothing was written.</B></P>")) << refused;
    EXPECT_TRUE(Holds(refused, "5 rows are refused")) << refused;
    EXPECT_FALSE(OffersConfirmation(refused)) << refused;
    EXPECT_EQ(data.Accounts(), before);
    EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
    EXPECT_EQ(Backups(data), std::vector<std::string>{});
}

TEST(ExtrasImport, AConfirmationAfterTheFileChangedWritesNothingAndPreviewsTheFileAsItIsNow) {
    ExchangeData data("[USER=bob]\r\nGroup=staff\r\n");
    // The preview would change bob's group and add carol.
    const PostedForm confirmation(data.Preview("UserName,Group\r\nbob,new\r\ncarol,c\r\n"));
    // Someone else sets bob's group meanwhile, the very change the file makes.
    const std::string meanwhile = "[USER=bob]\r\nGroup=new\r\n";
    // Writing the file changes its version, so the preview's FileVersion no longer matches.
    data.WriteAccounts(meanwhile);

    const std::string page = data.Submit(confirmation);
    // The stale confirmation answers 409 with a fresh preview rather than an error page.
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Import Preview", "409 Conflict"))) << page;
    EXPECT_TRUE(Holds(page, "<P><B>The account file was changed after your preview was made; nothing was written.")) << page;
    EXPECT_EQ(data.Accounts(), meanwhile);
    EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
    EXPECT_EQ(Backups(data), std::vector<std::string>{});
    // The preview again, of the file as it is now: bob holds his new group already.
    EXPECT_EQ(TableAfter(page, "Accounts to add: 1"), std::vector<std::string>{"carol|Enable, Group"});
    EXPECT_FALSE(Holds(page, "Accounts to change")) << page;
    EXPECT_TRUE(Holds(page, "<P>1 row changes nothing")) << page;
    const PostedForm again(page);
    // The new preview carries the file's new version but the same uploaded table, so the file need
    // not be uploaded again.
    EXPECT_NE(again["FileVersion"], confirmation["FileVersion"]);
    EXPECT_EQ(again["ImportText"], confirmation["ImportText"]);

    // Its own confirmation goes through while the file stays as it showed it.
    EXPECT_TRUE(Holds(data.Submit(again), "is imported: 1 account added, 0 changed.")) << page;
    // carol is appended after the existing sections, with Enable=YES added.
    EXPECT_EQ(data.Accounts(), meanwhile + "[USER=carol]\r\nEnable=YES\r\nGroup=c\r\n");
    ASSERT_EQ(AuditLines(data).size(), 1u);
    EXPECT_TRUE(AuditLines(data)[0].ends_with("\tadd\tcarol\tEnable,Group"));
}

TEST(ExtrasImport, PostsFromAnotherSiteAreRefusedAsEveryPostIs) {
    const std::string before = "[USER=bob]\r\nGroup=staff\r\n";
    const std::string csv = "UserName,Group\r\nbob,evil\r\nmallory,evil\r\n";
    // Error 70 answered with 403 for both the upload and the confirmation.
    const std::string refused = "Status: 403 Forbidden\r\n" + ErrorPage(
        kStage, "Error: 70 - The form was not posted from a page of this web site; the account file was not changed");
    // Three cases: an Origin of another site, a Sec-Fetch-Site of cross-site, and a Host with
    // neither Origin nor Sec-Fetch-Site, which is refused too.
    for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
             {"HTTP_HOST=127.0.0.1:8080", "HTTP_ORIGIN=http://evil.example"},
             {"HTTP_HOST=127.0.0.1:8080", "HTTP_SEC_FETCH_SITE=cross-site"},
             {"HTTP_HOST=127.0.0.1:8080"}}) {
        ExchangeData data(before);
        // headers.back() names the case in a failure.
        EXPECT_EQ(data.Preview(csv, "accounts.csv", headers), refused) << headers.back();
        // A refused upload leaves no file in the upload folder.
        EXPECT_FALSE(data.UploadsLeft());
        // The confirmation comes from a same-origin preview, then is posted with the foreign
        // headers.
        const PostedForm confirmation(data.Preview(csv));
        EXPECT_EQ(data.PostWithHeaders(confirmation.Body(), headers).out, refused) << headers.back();
        EXPECT_EQ(data.Accounts(), before);
        EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
    }
}

TEST(ExtrasImport, AnExportImportedAgainChangesNothing) {
    // The file holds what an export does not carry: a comment, a [Global] section, a padded value,
    // a Custom key, a quoted Access10, a blank line and a keyless account.
    const std::string accounts =
        "; the FTP server's accounts\r\n[Global]\r\nGroup=x\r\n"
        "[USER=bob]\r\nPassword=$y$j9T$bob\r\nEnable=YES\r\nGroup = staff \r\nHomeDir=D:\\ftp\\bob\r\nCustom=1\r\n"
        "[USER=M\xfcller, \"Jr\"]\r\nEnable=NO\r\nLoginMesFile\r\nAccess1=D:\\pub,RL\r\nAccess10=\"quoted\"\r\n\r\n"
        "[USER=carol]\r\n";
    ExchangeData data(accounts);
    const std::string download = data.Export();
    ASSERT_TRUE(download.starts_with(kCsvHeader)) << download;
    // Strips the CSV headers by their length, leaving the CSV exactly as downloaded.
    std::string csv = download.substr(kCsvHeader.size());
    std::string page = data.Preview(csv);
    // bob, M\xfcller and carol: [Global] gives no row.
    EXPECT_TRUE(Holds(page, "<P>3 rows change nothing")) << page;
    EXPECT_TRUE(Holds(page, "<P>There is nothing to import: every account already holds what the file gives.</P>")) << page;
    EXPECT_FALSE(OffersConfirmation(page)) << page;
    EXPECT_EQ(data.Accounts(), accounts);
    EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
    EXPECT_EQ(Backups(data), std::vector<std::string>{});

    // One value changed in a spreadsheet: that value alone is written, the rest of the file as it was.
    const size_t at = csv.find("D:\\pub,RL");
    csv.replace(at, 9, "D:\\pub,RLW");
    page = data.Submit(PostedForm(data.Preview(csv)));
    EXPECT_TRUE(Holds(page, "is imported: 0 accounts added, 1 changed.")) << page;
    std::string changed = accounts;
    // The same edit on the original text: the comment, [Global], " staff ", Custom, the quoted
    // Access10 and the blank line must all come back unchanged.
    changed.replace(changed.find("D:\\pub,RL"), 9, "D:\\pub,RLW");
    EXPECT_EQ(data.Accounts(), changed);
}

TEST(ExtrasImport, AnUploadThatIsNoTableGetsTheUploadFormAgainSayingWhy) {
    const std::string before = "[USER=bob]\r\nGroup=staff\r\n";
    const struct {
        std::string fileName;
        std::string bytes;
        std::string says;
    } cases[] = {
        {"", "", "Choose the CSV file to import."},
        {"a.csv", "", "Nothing was imported: the file <B>a.csv</B> is no table of accounts. no header record"},
        {"a.csv", "UserName;Group\r\nbob;x\r\n",
         "is no table of accounts. &quot;UserName;Group&quot; is neither UserName nor a key of an account."},
        {"a.csv", "Group\r\nx\r\n", "is no table of accounts. no UserName column."},
        {"a.csv", "UserName,Group\r\nbob\r\n", "is no table of accounts. Line 2 has 1 fields, the header 2."},
        {"a.csv", "UserName,Group\r\n\"bob,x\r\n", "is no table of accounts. Line 2 is no CSV"},
        {"big.csv", "UserName,Group\r\n" + std::string(768000, 'x'),
         "Nothing was imported: the file <B>big.csv</B> has 768016 bytes, more than the 768000 the browser's import takes."},
    };
    // The last case is 16 header bytes plus 768000, so 768016 bytes, one file over the limit by
    // 16.
    for (const auto& c : cases) {
        ExchangeData data(before);
        const std::string page = data.Preview(c.bytes, c.fileName);
        // Each case answers 400 with the import page, not an error page.
        EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Import Accounts", "400 Bad Request"))) << page;
        EXPECT_TRUE(Holds(page, c.says)) << c.says << "\n" << page;
        // ImportForm throws unless the page holds a multipart form with a file field.
        EXPECT_NO_THROW(ImportForm{page}) << "the upload form again";
        EXPECT_EQ(data.Accounts(), before);
        EXPECT_FALSE(data.UploadsLeft());
    }
}

TEST(ExtrasImport, TheLargestFileTakenIsConfirmedInAPostTheWebServerTakes) {
    ExchangeData data("[USER=bob]\r\n");
    std::string csv = "UserName,Group\r\n";
    // Grows the table by rows until it is within 100 bytes of the limit.
    for (int n = 0; csv.size() < 768000 - 100; ++n) csv += "user" + std::to_string(n) + ",group of " + std::to_string(n) + "\r\n";
    // The 7 is "last," (5) and CR LF (2), so the padded row brings the file to exactly 768000
    // bytes.
    csv += "last," + std::string(768000 - csv.size() - 7, 'g') + "\r\n";
    ASSERT_EQ(csv.size(), 768000u);
    const std::string page = data.Preview(csv);
    // Output is cut to 2000 characters so a failure does not print the whole megabyte page.
    ASSERT_TRUE(OffersConfirmation(page)) << page.substr(0, 2000);
    // The form's fields as a browser posts them, measured without a regular expression over a megabyte.
    std::string body;
    // Takes the first NAME and VALUE after each hidden input, searching with find.
    for (size_t at = page.find("<INPUT TYPE=\"hidden\""); at != std::string::npos; at = page.find("<INPUT TYPE=\"hidden\"", at + 1)) {
        const size_t name = page.find("NAME=\"", at) + 6;
        const size_t value = page.find("VALUE=\"", at) + 7;
        // Fields joined with '&', each value unescaped from HTML and then URL-encoded, as a
        // browser posts the form.
        body += (body.empty() ? "" : "&") + page.substr(name, page.find('"', name) - name) + "=" +
                admin_testing::UrlEncode(admin_testing::HtmlUnescaped(page.substr(value, page.find('"', value) - value)));
    }
    // 768000 bytes in Base64Url are 768000 / 3 * 4 = 1024000 characters of ImportText, leaving
    // 24576 bytes under the 1048576 the message names for the other fields.
    EXPECT_LE(body.size(), 1048576u) << "lighttpd's server.max-request-size";
    const std::string done = data.Post(body, kClient).out;
    EXPECT_TRUE(Holds(done, "is imported:")) << done.substr(0, 2000);
    // The Group is checked by its start; the added Enable=YES and the 'g' run show the last row
    // was not cut.
    EXPECT_TRUE(Holds(data.Accounts(), "[USER=last]\r\nEnable=YES\r\nGroup=ggg")) << "the last row came back whole";
}

TEST(ExtrasImport, AConfirmationNoPreviewMadeEndsWithTheErrorPage) {
    const std::string before = "[USER=bob]\r\nGroup=staff\r\n";
    const struct {
        std::string field;
        std::string value;
        std::string says;
    } cases[] = {
        {"FileVersion", "", "carries no version of the account file"},
        {"FileVersion", "0123456789ABCDEF", "carries no version of the account file"},
        {"ImportText", "QUJD=", "carries no file to import"},
        {"ImportText", "QUJD+", "carries no file to import"},
        {"ImportText", "QUJDR", "carries no file to import"},
        {"ImportText", "QUJDRF", "carries no file to import"},
    };
    // FileVersion empty or in uppercase hex, and ImportText with a '=' pad, a '+' outside the
    // URL-safe alphabet, a lone fifth character (Base64Url writes 2, 3 or 4 per group, never 1),
    // or a last character carrying bits Base64Url always leaves zero.
    for (const auto& c : cases) {
        ExchangeData data(before);
        // A valid preview's form with just one field replaced, so the error is that field's alone.
        PostedForm form(data.Preview("UserName,Group\r\nbob,new\r\n"));
        form.Set(c.field, c.value);
        // Error 5 answered with 400, with the file left as it was.
        EXPECT_EQ(data.Submit(form), "Status: 400 Bad Request\r\n" + ErrorPage(kStage, "Error: 5 - The form " + c.says +
                                                           ": it was not made by this program; the account file was "
                                                           "not changed"))
            << c.field << "=" << c.value;
        EXPECT_EQ(data.Accounts(), before);
    }
}

} // namespace

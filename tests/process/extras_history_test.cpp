// Whole runs of the extras' history of changes and of a backup restored from
// the browser: the audit log read newest first across its rotated files, in
// pages, filtered; each line's links to its account and to the backup kept
// before the change; times in the time zone the process is given; the
// backups' list, a restore's preview, its confirmation, and what is refused.
#include "tests/process/extras_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using admin_testing::DataFolder;
using admin_testing::HtmlUnescaped;
using extras_testing::AuditLines;
using extras_testing::AuditLogPath;
using extras_testing::Backups;
using extras_testing::ExtrasPageHeader;
using extras_testing::FormAt;
using extras_testing::Holds;
using extras_testing::PostedForm;
using testing_support::ProcessResult;
using testing_support::ReadTextFile;
using testing_support::WriteTextFile;

// The user and address each test's own post is made with; the audit lines those posts write carry
// them back.
const std::vector<std::string> kClient = {"REMOTE_USER=admin", "REMOTE_ADDR=10.0.0.7"};
// The script path every link of the pages begins with.
const std::string kProgram = "/cgi-bin/secure/MorvaneWWW.exe";

struct HistoryData : DataFolder {
    explicit HistoryData(const std::string& accounts) {
        EnableExtras();
        WriteAccounts(accounts);
    }
    std::string Submit(const PostedForm& form) const { return Post(form.Body(), kClient).out; }
    // Backups sit in d/ftp beside the account file, where Backups looks for them.
    std::string BackupPath(const std::string& name) const { return Root() + "/d/ftp/" + name; }
};

// An audit line of `account` at `time` (seconds past 10:00:00 on 2026-12-01 when a number).
std::string Line(const std::string& account, const std::string& time = "2026-12-01T10:00:00Z",
                 const std::string& action = "edit", const std::string& user = "admin", const std::string& keys = "Group") {
    return time + "\t" + user + "\t127.0.0.1\t" + action + "\t" + account + "\t" + keys + "\r\n";
}

// The cells of the history table's rows, in page order, each row's cells as the browser shows their text.
std::vector<std::vector<std::string>> HistoryRows(const std::string& page) {
    std::vector<std::vector<std::string>> rows;
    // Only rows beginning with a TD cell and written on one line ('.' matches no line break), so
    // header rows of TH cells are left out.
    static const std::regex row("<TR>(<TD>.*?</TD>)</TR>");
    static const std::regex cell("<TD>(.*?)</TD>");
    // Tags are stripped, so a linked cell shows its link text, and entities are unescaped after
    // that.
    static const std::regex tag("<[^>]*>");
    for (std::sregex_iterator r(page.begin(), page.end(), row), end; r != end; ++r) {
        const std::string cells = (*r)[1];
        // emplace_back returns the new row, which the inner loop fills.
        std::vector<std::string>& shown = rows.emplace_back();
        // The default iterator `end` also ends the inner loop, since every ended sregex_iterator
        // compares equal to it.
        for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != end; ++c)
            shown.push_back(HtmlUnescaped(std::regex_replace(std::string((*c)[1]), tag, "")));
    }
    return rows;
}

// The accounts (the fifth cell) of the history's rows.
std::vector<std::string> ListedAccounts(const std::string& page) {
    std::vector<std::string> accounts;
    // at(4) throws on a shorter row rather than reading past it.
    for (const std::vector<std::string>& row : HistoryRows(page)) accounts.push_back(row.at(4));
    return accounts;
}

// The query is passed already HTML-escaped ("&amp;"), as it appears inside the href.
std::string Link(const std::string& query, const std::string& text) {
    return "<a href=\"" + kProgram + "?" + query + "\">" + text + "</a>";
}

std::vector<std::string> Numbered(const std::string& prefix, int from, int to) {
    std::vector<std::string> names;
    // Inclusive at both ends, counting down when `from` exceeds `to`: Numbered("n", 150, 51) gives
    // n150, n149, ... n51, 100 names.
    for (int n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1) names.push_back(prefix + std::to_string(n));
    return names;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `prefix` and `n`: an account name of a generated log. (Appended, not
// "x" + std::to_string(n): g++ 12's release build warns of that temporary.)
std::string NumberedName(std::string prefix, int n) {
    prefix += std::to_string(n);
    return prefix;
}

TEST(ExtrasHistory, NewestFirstAcrossTheRotatedLogsAHundredAPage) {
    HistoryData data("[USER=bob]\r\n");
    // Before any log exists the page says so rather than showing an empty table.
    EXPECT_TRUE(Holds(data.Get("view=history").out, "<P>No change has been recorded yet.</P>"));
    std::string newest;
    // Lines are appended oldest first, as the program writes them; the pages must reverse them.
    for (int n = 1; n <= 150; ++n) {
        newest += Line(NumberedName("n", n));
        // Two lines that are no entry go in the middle: one with no tabs, one whose account holds
        // a backslash; the page counts below cover the 310 good entries, so neither is listed.
        if (n == 75) {
            newest += "not an entry\r\n";
            newest += Line("bad\\q");
        }
    }
    // An append under way: its line has no end yet.
    newest += "2026-12-01T10:00:00Z\tadmin\t127.0.0.1\tedit\tpartial\tGro";
    std::string older;
    for (int n = 1; n <= 100; ++n) older += Line(NumberedName("o", n));
    std::string oldest;
    for (int n = 1; n <= 60; ++n) oldest += Line(NumberedName("p", n));
    // audit.log holds the newest entries, .1 the older, .2 the oldest.
    WriteTextFile(AuditLogPath(data), newest);
    WriteTextFile(AuditLogPath(data) + ".1", older);
    WriteTextFile(AuditLogPath(data) + ".2", oldest);

    const std::string first = data.Get("view=history").out;
    EXPECT_TRUE(first.starts_with(ExtrasPageHeader("Morvane WWW --- History"))) << first;
    EXPECT_TRUE(first.ends_with(extras_testing::kExtrasPageEnd));
    EXPECT_TRUE(Holds(first, "<P>Changes 1 to 100, newest first.")) << first;
    // Page one is the newest 100 lines of audit.log alone.
    EXPECT_EQ(ListedAccounts(first), Numbered("n", 150, 51));
    // The link's '&' is written as "&amp;" inside the href.
    EXPECT_TRUE(Holds(first, "<P>" + Link("view=history&amp;hpage=2", "Older 100") + "</P>")) << first;
    EXPECT_FALSE(Holds(first, "Newer 100"));

    const std::string second = data.Get("view=history&hpage=2").out;
    EXPECT_TRUE(Holds(second, "<P>Changes 101 to 200, newest first.")) << second;
    // Page two crosses into the next file: audit.log's last 50, then audit.log.1's newest 50.
    EXPECT_EQ(ListedAccounts(second), Joined(Numbered("n", 50, 1), Numbered("o", 100, 51)));
    EXPECT_TRUE(Holds(second, "<P>" + Link("view=history", "Newer 100") + " - " + Link("view=history&amp;hpage=3", "Older 100") +
                                  "</P>"))
        << second;

    // Page three ends inside audit.log.2.
    EXPECT_EQ(ListedAccounts(data.Get("view=history&hpage=3").out), Joined(Numbered("o", 50, 1), Numbered("p", 60, 11)));
    const std::string last = data.Get("view=history&hpage=4").out;
    // 150 + 100 + 60 = 310 entries give pages of 100, 100, 100 and 10, and no older link on the
    // last.
    EXPECT_EQ(ListedAccounts(last), Numbered("p", 10, 1));
    EXPECT_FALSE(Holds(last, "Older 100"));
    EXPECT_TRUE(Holds(data.Get("view=history&hpage=5").out, "<P>There are no changes this far back.</P>"));
    // A page that is no number is the first.
    EXPECT_EQ(ListedAccounts(data.Get("view=history&hpage=x2").out), Numbered("n", 150, 51));
}

TEST(ExtrasHistory, FiltersByAccountUserAndAction) {
    HistoryData data("[USER=Bob]\r\n");
    std::string log;
    // Distinct seconds, oldest first, so newest-first order is the reverse of the lines.
    log += Line("Bob", "2026-12-01T10:00:01Z", "add", "admin", "Enable");
    log += Line("bobby", "2026-12-01T10:00:02Z", "edit", "admin");
    log += Line("BOB", "2026-12-01T10:00:03Z", "edit", "Admin");
    log += Line("alice", "2026-12-01T10:00:04Z", "edit", "admin");
    log += Line("alice", "2026-12-01T10:00:05Z", "edit-failed", "admin");
    log += Line("bob", "2026-12-01T10:00:06Z", "delete", "other");
    log += Line("bob", "2026-12-01T10:00:07Z", "restore", "admin");
    WriteTextFile(AuditLogPath(data), log);
    const struct {
        std::string query;
        std::vector<std::string> accounts;
    } cases[] = {
        {"", {"bob", "bob", "alice", "alice", "BOB", "bobby", "Bob"}},
        // As the account file compares names: the letters A to Z without regard to case, the blanks at the ends left out.
        {"account=bob", {"bob", "bob", "BOB", "Bob"}},
        {"account=+BOB+", {"bob", "bob", "BOB", "Bob"}},
        {"account=bo", {}},
        {"user=admin", {"bob", "alice", "alice", "bobby", "Bob"}},
        {"user=Admin", {"BOB"}},
        {"action=edit", {"alice", "BOB", "bobby"}},
        {"action=edit-failed", {"alice"}},
        {"action=restore", {"bob"}},
        {"action=", {"bob", "bob", "alice", "alice", "BOB", "bobby", "Bob"}},
        {"account=bob&user=admin&action=edit", {}},
        {"account=bob&user=admin", {"bob", "Bob"}},
    };
    // Expected orders are newest first; "bo" matches nothing because whole names are compared, the
    // user filter is exact in case, "edit" does not take "edit-failed", an empty action is no
    // filter, and filters combine so every one must hold.
    for (const auto& c : cases) {
        const std::string page = data.Get("view=history&" + c.query).out;
        EXPECT_EQ(ListedAccounts(page), c.accounts) << c.query;
        if (c.accounts.empty()) {
            EXPECT_TRUE(Holds(page, "<P>No recorded change matches.</P>")) << c.query;
        }
    }
    // The form shows the filter it was given, each field with its label.
    const std::string page = data.Get("view=history&account=Bob&user=ad+min&action=delete").out;
    EXPECT_TRUE(Holds(page, "<label for=\"history-account\">Account:</label> <INPUT TYPE=\"text\" ID=\"history-account\" "
                            "NAME=\"account\" SIZE=\"20\" MAXLENGTH=\"255\" VALUE=\"Bob\">"))
        << page;
    EXPECT_TRUE(Holds(page, "ID=\"history-user\" NAME=\"user\" SIZE=\"20\" MAXLENGTH=\"255\" VALUE=\"ad min\">")) << page;
    EXPECT_TRUE(Holds(page, "<label for=\"history-action\">Action:</label> <SELECT ID=\"history-action\" NAME=\"action\">"
                            "<OPTION VALUE=\"\">all</OPTION><OPTION VALUE=\"add\">add</OPTION>"))
        << page;
    EXPECT_TRUE(Holds(page, "<OPTION VALUE=\"delete\" SELECTED>delete</OPTION>")) << page;
    EXPECT_TRUE(Holds(page, "<OPTION VALUE=\"restore-failed\">restore-failed</OPTION></SELECT>")) << page;

    // An action the list does not offer: the form again, saying so at the choice.
    const ProcessResult unknown = data.Get("view=history&action=drop%3Cx%3E");
    EXPECT_TRUE(unknown.out.starts_with(ExtrasPageHeader("Morvane WWW --- History", "400 Bad Request"))) << unknown.out;
    // The choice falls back to "all", takes focus and points at the message through
    // aria-describedby.
    EXPECT_TRUE(Holds(unknown.out, "<SELECT ID=\"history-action\" NAME=\"action\" aria-describedby=\"history-action-mistake\" "
                                   "autofocus><OPTION VALUE=\"\" SELECTED>all</OPTION>"))
        << unknown.out;
    EXPECT_TRUE(Holds(unknown.out, "<P ID=\"history-action-mistake\"><B>There is no action &quot;drop&lt;x&gt;&quot;: choose "
                                   "one of the list.</B></P>"))
        << unknown.out;
    EXPECT_TRUE(HistoryRows(unknown.out).empty());
}

TEST(ExtrasHistory, PagesOfAFilterKeepItAndCountOnlyWhatMatches) {
    HistoryData data("[USER=bob]\r\n");
    std::string log;
    // Even n are Bob: 125 matching lines of 250, while the odd x names match no filter.
    for (int n = 1; n <= 250; ++n) log += Line(n % 2 == 0 ? "Bob" : NumberedName("x", n));
    WriteTextFile(AuditLogPath(data), log);
    const std::string first = data.Get("view=history&account=bob&action=edit").out;
    EXPECT_EQ(ListedAccounts(first).size(), 100u);
    EXPECT_TRUE(Holds(first, "<P>Changes 1 to 100 of those that match, newest first.")) << first;
    // The filter is kept in the paging links, in the order account, action, hpage.
    EXPECT_TRUE(Holds(first, Link("view=history&amp;account=bob&amp;action=edit&amp;hpage=2", "Older 100"))) << first;
    const std::string second = data.Get("view=history&account=bob&action=edit&hpage=2").out;
    // 125 - 100 = 25 on the second page.
    EXPECT_EQ(ListedAccounts(second).size(), 25u);
    EXPECT_FALSE(Holds(second, "Older 100"));
    EXPECT_TRUE(Holds(second, Link("view=history&amp;account=bob&amp;action=edit", "Newer 100"))) << second;
}

TEST(ExtrasHistory, EachLineLinksItsAccountAndTheBackupKeptBeforeIt) {
    HistoryData data("[USER=bob]\r\n");
    // Two backups in 10:00:05, the "-1" one being the later, one at 10:00:09 and one at 10:02:00.
    for (const std::string name : {"morvane.ini.20261201T100005Z.bak", "morvane.ini.20261201T100005Z-1.bak",
                                   "morvane.ini.20261201T100009Z.bak", "morvane.ini.20261201T100200Z.bak"})
        WriteTextFile(data.BackupPath(name), "[USER=bob]\r\n");
    std::string log;
    log += Line("early", "2026-12-01T10:00:01Z");          // older than every backup: its own is gone
    log += Line("same second", "2026-12-01T10:00:05Z");    // that second's newest backup
    log += Line("a second later", "2026-12-01T10:00:10Z"); // the backup of the second before
    log += Line("failed", "2026-12-01T10:01:00Z");         // this change was not made...
    log += Line("long after", "2026-12-01T10:01:30Z");     // no backup of its own minute: none
    log += Line("failed", "2026-12-01T10:02:03Z", "edit-failed"); // ...as this line says
    log += Line("a&b <c>", "2026-12-01T10:02:04Z", "add");
    // A restore line names the backup as its account and has no keys.
    log += Line("morvane.ini.20261201T100005Z.bak", "2026-12-01T10:02:05Z", "restore", "admin", "");
    WriteTextFile(AuditLogPath(data), log);
    const std::string page = data.Get("view=history").out;
    const std::vector<std::vector<std::string>> rows = HistoryRows(page);
    ASSERT_EQ(rows.size(), 8u) << page;
    // Newest row first: the restore at 10:02:05 and the add at 10:02:04 both get 10:02:00's
    // backup.
    const std::vector<std::string> backups = {"morvane.ini.20261201T100200Z.bak",
                                              "morvane.ini.20261201T100200Z.bak",
                                              "none: the change was not made",
                                              "none kept",
                                              "none: the change was not made",
                                              "morvane.ini.20261201T100009Z.bak",
                                              "morvane.ini.20261201T100005Z-1.bak",
                                              "none kept"};
    // The backup is the seventh cell of each row.
    for (size_t n = 0; n < rows.size(); ++n) EXPECT_EQ(rows[n].at(6), backups[n]) << rows[n].at(4);
    // The edit link's query is form-encoded while its text is HTML-escaped.
    EXPECT_TRUE(Holds(page, "<TD>" + Link("edit=a%26b+%3Cc%3E", "a&amp;b &lt;c&gt;") + "</TD>")) << page;
    EXPECT_TRUE(Holds(page, "<TD>" + Link("edit=same+second", "same second") + "</TD>")) << page;
    EXPECT_TRUE(Holds(page, "<TD>" + Link("view=restore&amp;backup=morvane.ini.20261201T100005Z-1.bak",
                                          "morvane.ini.20261201T100005Z-1.bak") + "</TD>"))
        << page;
    // A restore that changed no account names the backup it wrote back: no account to link.
    EXPECT_TRUE(Holds(page, "<TD>morvane.ini.20261201T100005Z.bak</TD>")) << page;
    EXPECT_TRUE(Holds(page, Link("view=restore", "Backups of the account file"))) << page;
}

TEST(ExtrasHistory, TimesAreShownInTheProcesssTimeZoneWithTheirOffset) {
    HistoryData data("[USER=bob]\r\n");
    // "summer" is the newer line, so it is row 0; the backup's name carries the winter line's
    // time.
    WriteTextFile(AuditLogPath(data), Line("winter", "2026-12-13T10:29:09Z") + Line("summer", "2026-07-01T23:30:00Z"));
    WriteTextFile(data.BackupPath("morvane.ini.20261213T102909Z.bak"), "[USER=bob]\r\n");
    const struct {
        std::string zone;
        std::string winter, summer;
    } cases[] = {
        {"TZ=Europe/Berlin", "2026-12-13 11:29:09 +01:00", "2026-07-02 01:30:00 +02:00"},
        {"TZ=CET-1CEST,M3.5.0,M10.5.0/3", "2026-12-13 11:29:09 +01:00", "2026-07-02 01:30:00 +02:00"},
        {"TZ=EST5EDT,M3.2.0,M11.1.0", "2026-12-13 05:29:09 -05:00", "2026-07-01 19:30:00 -04:00"},
        {"TZ=IST-5:30", "2026-12-13 15:59:09 +05:30", "2026-07-02 05:00:00 +05:30"},
        {"TZ=UTC0", "2026-12-13 10:29:09 +00:00", "2026-07-01 23:30:00 +00:00"},
    };
    // A named zone and the same POSIX rule must agree; IST-5:30 shows a half-hour offset, and
    // 23:30Z moves to the next day east of UTC but stays on the same day for EST.
    for (const auto& c : cases) {
        // TZ is passed as an extra environment entry for this request only.
        const std::string page = data.Get("view=history", {c.zone}).out;
        const std::vector<std::vector<std::string>> rows = HistoryRows(page);
        ASSERT_EQ(rows.size(), 2u) << c.zone << page;
        EXPECT_EQ(rows[0].at(0), c.summer) << c.zone;
        EXPECT_EQ(rows[1].at(0), c.winter) << c.zone;
        // The backup list shows a backup's time in the same format and zone.
        EXPECT_TRUE(Holds(data.Get("view=restore", {c.zone}).out, "<TD>" + c.winter + "</TD>")) << c.zone;
    }
    // The log itself stays in UTC.
    EXPECT_TRUE(ReadTextFile(AuditLogPath(data)).starts_with("2026-12-13T10:29:09Z\t"));
}

// The preview's table of one kind: "caption" and its rows, "account: keys".
std::vector<std::string> PreviewTable(const std::string& page, const std::string& caption) {
    std::vector<std::string> rows;
    // The caption is followed by ": " and a count, as in "Accounts it adds: 1"; without that
    // caption the result is empty.
    const size_t start = page.find("<CAPTION>" + caption + ": ");
    if (start == std::string::npos) return rows;
    const std::string table = page.substr(start, page.find("</TABLE>", start) - start);
    // Takes the first two cells of each row: the account and its keys.
    static const std::regex row("<TR><TD>(.*?)</TD><TD>(.*?)</TD></TR>");
    for (std::sregex_iterator r(table.begin(), table.end(), row), end; r != end; ++r)
        rows.push_back(HtmlUnescaped((*r)[1]) + ": " + HtmlUnescaped((*r)[2]));
    return rows;
}

const std::string kBackup = "morvane.ini.20261201T100000Z.bak";
// A backup with a comment line, bob with his old group and alice.
const std::string kBackedUp = "; as it was\r\n[USER=bob]\r\nGroup=old\r\n[USER=alice]\r\nEnable=NO\r\nGroup=a\r\n";
// The current file: bob with a new group, carol, and dave with no key; restoring kBackup adds
// alice, removes carol and dave and changes bob.
const std::string kNow = "[USER=bob]\r\nGroup=new\r\n[USER=carol]\r\nEnable=YES\r\n[USER=dave]\r\n";

TEST(ExtrasRestore, TheListShowsEveryBackupNewestFirstWithItsPreview) {
    HistoryData data(kNow);
    EXPECT_TRUE(Holds(data.Get("view=restore").out, "<P>No backup has been kept yet")) << data.Get("view=restore").out;
    WriteTextFile(data.BackupPath(kBackup), kBackedUp);
    // A 1-byte backup, an empty one and a file of another name, which the list leaves out.
    WriteTextFile(data.BackupPath("morvane.ini.20261201T100000Z-1.bak"), "x");
    WriteTextFile(data.BackupPath("morvane.ini.20261130T235959Z.bak"), "");
    WriteTextFile(data.BackupPath("other.ini.20261201T100000Z.bak"), "not ours");
    // TZ=UTC0 makes the shown times read as the names' UTC times.
    const std::string page = data.Get("view=restore", {"TZ=UTC0"}).out;
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Backups"))) << page;
    const std::vector<std::vector<std::string>> rows = HistoryRows(page);
    ASSERT_EQ(rows.size(), 3u) << page;
    // Within one second the "-1" backup is listed first, as the newer; the third cell is the size
    // in bytes.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"morvane.ini.20261201T100000Z-1.bak", "2026-12-01 10:00:00 +00:00", "1", "Preview"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{kBackup, "2026-12-01 10:00:00 +00:00", std::to_string(kBackedUp.size()), "Preview"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"morvane.ini.20261130T235959Z.bak", "2026-11-30 23:59:59 +00:00", "0", "Preview"}));
    EXPECT_TRUE(Holds(page, "<a href=\"" + kProgram + "?view=restore&amp;backup=" + kBackup +
                                "\" aria-label=\"Preview the restore of " + kBackup + "\">Preview</a>"))
        << page;
    // The header row uses TH cells, which HistoryRows skips.
    EXPECT_TRUE(Holds(page, "<TH scope=\"col\">Backup</TH>")) << page;
    EXPECT_TRUE(page.ends_with(extras_testing::kExtrasPageEnd));
}

TEST(ExtrasRestore, ThePreviewSaysWhatChangesAndTheConfirmationRestoresItAsOneRecordedChange) {
    HistoryData data(kNow);
    WriteTextFile(data.BackupPath(kBackup), kBackedUp);
    const std::string preview = data.Get("view=restore&backup=" + kBackup).out;
    EXPECT_TRUE(preview.starts_with(ExtrasPageHeader("Morvane WWW --- Restore Preview"))) << preview;
    EXPECT_TRUE(preview.ends_with(extras_testing::kExtrasPageEnd));
    // 4 = 1 added + 2 removed + 1 changed.
    EXPECT_TRUE(Holds(preview, "changes 4 accounts:</P>")) << preview;
    EXPECT_EQ(PreviewTable(preview, "Accounts it adds"), std::vector<std::string>{"alice: Enable, Group"});
    // dave has no keys, shown as "no key".
    EXPECT_EQ(PreviewTable(preview, "Accounts it removes"), (std::vector<std::string>{"carol: Enable", "dave: no key"}));
    EXPECT_EQ(PreviewTable(preview, "Accounts it changes"), std::vector<std::string>{"bob: Group"});
    EXPECT_EQ(data.Accounts(), kNow) << "a preview writes nothing";
    EXPECT_TRUE(AuditLines(data).empty());

    const PostedForm form(preview);
    EXPECT_EQ(form["Action"], "restore");
    EXPECT_EQ(form["backup"], kBackup);
    const std::string done = data.Submit(form);
    EXPECT_TRUE(done.starts_with(ExtrasPageHeader("Morvane WWW --- Backup Restored"))) << done;
    EXPECT_TRUE(Holds(done, "is restored: 1 account added, 2 removed, 1 changed. The account file as it was is kept as a backup.")) << done;
    // The whole backup comes back byte for byte, its comment included.
    EXPECT_EQ(data.Accounts(), kBackedUp);
    std::vector<std::string> recorded;
    for (const std::string& line : AuditLines(data)) recorded.push_back(extras_testing::AuditFieldsAfterTime(line));
    // One audit line per account, all with action restore; dave's keys field is empty.
    EXPECT_EQ(recorded, (std::vector<std::string>{"admin\t10.0.0.7\trestore\talice\tEnable,Group",
                                                  "admin\t10.0.0.7\trestore\tbob\tGroup",
                                                  "admin\t10.0.0.7\trestore\tcarol\tEnable",
                                                  "admin\t10.0.0.7\trestore\tdave\t"}));
    const std::vector<std::string> backups = Backups(data);
    ASSERT_EQ(backups.size(), 2u);
    // The restore made one new backup: whichever name is not kBackup.
    const std::string made = backups[0] == kBackup ? backups[1] : backups[0];
    EXPECT_EQ(ReadTextFile(data.BackupPath(made)), kNow) << "the file the restore replaced is kept";
    // The history shows the restore, linked to the backup it made.
    const std::string history = data.Get("view=history&action=restore").out;
    // Newest first reverses the recorded order.
    EXPECT_EQ(ListedAccounts(history), (std::vector<std::string>{"dave", "carol", "bob", "alice"}));
    EXPECT_TRUE(Holds(history, Link("view=restore&amp;backup=" + made, made))) << history;

    // Restoring it again changes nothing: no form, and a post writes nothing.
    const std::string again = data.Get("view=restore&backup=" + kBackup).out;
    EXPECT_TRUE(Holds(again, "holds the backup <B>" + kBackup + "</B>")) << again;
    EXPECT_TRUE(Holds(again, "already: restoring it would change nothing.")) << again;
    // With nothing to change the page offers no form to post.
    EXPECT_FALSE(Holds(again, "<FORM METHOD=\"POST\""));
    // The first form again: made from the file before the restore, so refused as stale.
    const ProcessResult stale = data.Post(form.Body(), kClient);
    EXPECT_TRUE(stale.out.starts_with(ExtrasPageHeader("Morvane WWW --- Restore Preview", "409 Conflict"))) << stale.out;
    EXPECT_TRUE(Holds(stale.out, "already: restoring it would change nothing.")) << stale.out;
    // The stale post wrote no audit line and made no backup.
    EXPECT_EQ(AuditLines(data).size(), 4u);
    EXPECT_EQ(Backups(data).size(), 2u);
}

TEST(ExtrasRestore, APreviewMadeBeforeAnotherChangeIsRefusedAndMadeAgain) {
    HistoryData data(kNow);
    WriteTextFile(data.BackupPath(kBackup), kBackedUp);
    const PostedForm form = FormAt(data, "view=restore&backup=" + kBackup);
    // Adding erin changes the file's version after the form was made.
    const std::string meanwhile = kNow + "[USER=erin]\r\n";
    data.WriteAccounts(meanwhile);
    const ProcessResult refused = data.Post(form.Body(), kClient);
    EXPECT_TRUE(refused.out.starts_with(ExtrasPageHeader("Morvane WWW --- Restore Preview", "409 Conflict"))) << refused.out;
    EXPECT_TRUE(Holds(refused.out, "<P><B>The account file was changed after your preview was made; nothing was written. "
                                   "This is the preview again, from the account file as it is now.</B></P>"))
        << refused.out;
    // carol, dave and erin: the preview made again sees erin too.
    EXPECT_EQ(PreviewTable(refused.out, "Accounts it removes").size(), 3u) << refused.out;
    EXPECT_EQ(data.Accounts(), meanwhile);
    EXPECT_TRUE(AuditLines(data).empty());
    // Only kBackup is there: the refused post made no backup.
    EXPECT_EQ(Backups(data), std::vector<std::string>{kBackup});
    // The preview made again confirms.
    EXPECT_TRUE(Holds(data.Submit(PostedForm(refused.out)), "is restored:"));
    EXPECT_EQ(data.Accounts(), kBackedUp);
}

TEST(ExtrasRestore, ANameThatIsNoBackupsIsRefusedAndNothingIsWritten) {
    HistoryData data(kNow);
    WriteTextFile(data.BackupPath(kBackup), kBackedUp);
    // A same-named file outside d/ftp, so a name that reached the program folder would find
    // something to restore.
    WriteTextFile(data.ProgramFolder() + "/morvane.ini.20261201T100000Z.bak", "elsewhere");
    const PostedForm form = FormAt(data, "view=restore&backup=" + kBackup);
    // Path climbs, the account file, the audit log, a path under a backup name, Windows paths, a
    // seven-digit date, a "-0" suffix and an empty name.
    for (const std::string name : {"../morvane.ini", "morvane.ini", "audit.log", "morvane.ini.20261201T100000Z.bak/x",
                                   "..\\c\\morvanewww\\morvane.ini.20261201T100000Z.bak",
                                   "C:\\morvanewww\\morvane.ini.20261201T100000Z.bak", "morvane.ini.2026120T100000Z.bak",
                                   "morvane.ini.20261201T100000Z-0.bak", ""}) {
        if (!name.empty()) { // an empty backup= is no backup asked for: the list
            const ProcessResult shown = data.Get("view=restore&backup=" + admin_testing::UrlEncode(name));
            EXPECT_TRUE(shown.out.starts_with(ExtrasPageHeader("Morvane WWW --- Restore Preview", "400 Bad Request")))
                << name << shown.out;
            EXPECT_TRUE(Holds(shown.out, "that is no name of a backup of the account file")) << name;
        }
        // A copy of the valid form, so each case changes only its backup field.
        PostedForm posted = form;
        const ProcessResult refused = data.Post(posted.Set("backup", name).Body(), kClient);
        EXPECT_TRUE(refused.out.starts_with(ExtrasPageHeader("Morvane WWW --- Restore Preview", "400 Bad Request"))) << name << refused.out;
    }
    // A backup's name, but no such file (a later change may have pruned it).
    const std::string gone = "morvane.ini.20261201T100001Z.bak";
    // A well-formed name with no file answers 409, not 400.
    EXPECT_TRUE(data.Get("view=restore&backup=" + gone).out.starts_with(
        ExtrasPageHeader("Morvane WWW --- Restore Preview", "409 Conflict")));
    PostedForm posted = form;
    const std::string page = data.Post(posted.Set("backup", gone).Body(), kClient).out;
    EXPECT_TRUE(Holds(page, "<P>There is no backup <B>" + gone + "</B> (any more: only the newest 20 are kept). Nothing was written.</P>"))
        << page;
    // A confirmation without the file's version is no form of this program.
    posted = form;
    // An empty FileVersion is refused like a form not made by this program.
    EXPECT_TRUE(Holds(data.Post(posted.Set("FileVersion", "").Body(), kClient).out, "carries no version of the account file"));
    // After every refusal the file, the log and the backups are as before.
    EXPECT_EQ(data.Accounts(), kNow);
    EXPECT_TRUE(AuditLines(data).empty());
    EXPECT_EQ(Backups(data), std::vector<std::string>{kBackup});
}

TEST(ExtrasRestore, AChangeMadeInTheFormsIsUndoneFromItsHistoryLine) {
    const std::string before = "[USER=bob]\r\nGroup=staff\r\n";
    HistoryData data(before);
    PostedForm edit = FormAt(data, "edit=bob");
    // Changes bob's group through the accounts' own edit form.
    edit.Set("Group", "changed");
    ASSERT_TRUE(Holds(data.Submit(edit), "was changed")) << data.Accounts();
    // The newest line links the backup its change made.
    const std::string history = data.Get("view=history").out;
    // The edit made exactly one backup, the file as it was before.
    const std::vector<std::string> backups = Backups(data);
    ASSERT_EQ(backups.size(), 1u);
    // The history's href writes the query's '&' as "&amp;".
    const std::string link = "?view=restore&amp;backup=" + backups[0];
    ASSERT_TRUE(Holds(history, link)) << history;
    const std::string preview = data.Get("view=restore&backup=" + backups[0]).out;
    EXPECT_EQ(PreviewTable(preview, "Accounts it changes"), std::vector<std::string>{"bob: Group"});
    EXPECT_TRUE(Holds(data.Submit(PostedForm(preview)), "is restored"));
    // Restoring that backup brings the file back to its text before the edit.
    EXPECT_EQ(data.Accounts(), before);
}

} // namespace

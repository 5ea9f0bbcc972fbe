// The routines under the history and the restore pages: the audit log read
// backwards in blocks across its files, its pages and filter, the pairing of
// a change with the line that says it failed, the backup a line links, and
// UTC times parsed (the local time zone: tests/unit/local_time_test.cpp and
// the process tests).
#include "accounts/audit_log.h"
#include "accounts/restore.h"
#include "accounts/time_stamps.h"
#include "profile/testing.h"
#include "tests/support/scoped_drives.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using accounts::AuditEntry;
using accounts::AuditFilter;

std::string Line(const std::string& account, const std::string& action = "edit", const std::string& user = "admin",
                 const std::string& time = "2026-12-01T10:00:00Z") {
    return accounts::AuditLine({time, user, "127.0.0.1", action, account, "Group"});
}

std::vector<std::string> AllAccounts() {
    std::vector<std::string> accounts;
    accounts::VisitAuditEntriesNewestFirst([&](const AuditEntry& entry) {
        accounts.push_back(entry.Account);
        return true;
    });
    return accounts;
}

class AuditReading : public ::testing::Test {
protected:
    void Write(const std::string& file, const std::string& content) const {
        drives_.Write("c/morvanewww/" + file, content);
        profile::testing::ForgetCache();
    }

private:
    const testing_support::ScopedDrives drives_;
};

TEST_F(AuditReading, EveryLineComesNewestFirstWhereverTheBlocksEnd) {
    // Lines of every length around the blocks' size, so that block ends fall
    // at every place of a line: before its CR, between CR and LF, after LF.
    std::vector<std::string> written;
    std::string log;
    for (size_t n = 0; log.size() < 300 * 1024; ++n) {
        written.push_back(std::string(1 + n % 97, 'a') + std::to_string(n));
        log += Line(written.back());
    }
    Write("audit.log", log);
    std::vector<std::string> expected(written.rbegin(), written.rend());
    EXPECT_EQ(AllAccounts(), expected);
    for (size_t count : {size_t{1}, size_t{2}, written.size(), written.size() + 5}) {
        const std::vector<AuditEntry> newest = accounts::NewestAuditEntries(count);
        ASSERT_EQ(newest.size(), std::min(count, written.size()));
        for (size_t n = 0; n < newest.size(); ++n) ASSERT_EQ(newest[n].Account, expected[n]) << count;
    }
}

TEST_F(AuditReading, LinesThatAreNoEntriesAnUnendedLastLineAndAnOverlongLineArePassedOver) {
    const std::string overlong(2 * 1024 * 1024, 'x');
    Write("audit.log", Line("first") + "\r\n" + "no entry\r\n" + Line("second") + overlong + "\r\n" + Line("third") +
                           "\n" + Line("fourth").substr(0, 30));
    // A lone LF ends a line as CR LF does: "third"'s line keeps its CR LF, the LF after is an empty line.
    EXPECT_EQ(AllAccounts(), (std::vector<std::string>{"third", "second", "first"}));
    Write("audit.log", "");
    EXPECT_EQ(AllAccounts(), std::vector<std::string>{});
    Write("audit.log", Line("alone").substr(0, 40));
    EXPECT_EQ(AllAccounts(), std::vector<std::string>{});
}

TEST_F(AuditReading, TheRotatedFilesFollowInTheirOrderAndAMissingOneIsPassedOver) {
    Write("audit.log", Line("n1") + Line("n2"));
    Write("audit.log.1", Line("a1") + Line("a2"));
    Write("audit.log.3", Line("c1"));
    Write("audit.log.5", Line("e1"));
    Write("audit.log.6", Line("dropped"));
    EXPECT_EQ(AllAccounts(), (std::vector<std::string>{"n2", "n1", "a2", "a1", "c1", "e1"}));
}

TEST_F(AuditReading, APageSkipsWhatMatchesBeforeItAndSaysWhetherMoreMatch) {
    std::string log;
    for (int n = 1; n <= 9; ++n) log += Line((n % 3 == 0 ? "Bob" : "x") + std::to_string(n));
    for (int n = 1; n <= 3; ++n) log += Line(" BOB ");
    Write("audit.log", log);
    const struct {
        AuditFilter filter;
        size_t skip, count;
        std::vector<std::string> accounts;
        bool more;
    } cases[] = {
        {{}, 0, 2, {" BOB ", " BOB "}, true},
        {{}, 10, 5, {"x2", "x1"}, false},
        {{}, 12, 5, {}, false},
        {{"bob", "", ""}, 0, 3, {" BOB ", " BOB ", " BOB "}, false},
        {{" Bob", "", ""}, 1, 2, {" BOB ", " BOB "}, false},
        {{"bob 9", "", ""}, 0, 3, {}, false},
        {{"bob9", "", ""}, 0, 3, {"Bob9"}, false},
        {{"BOB9", "", "edit"}, 0, 3, {"Bob9"}, false},
        {{"", "", "add"}, 0, 3, {}, false},
        {{"", "Admin", ""}, 0, 3, {}, false},
        {{"", "admin", ""}, 11, 1, {"x1"}, false},
        {{"", "admin", ""}, 10, 1, {"x2"}, true},
    };
    for (const auto& c : cases) {
        const accounts::AuditPage page = accounts::ReadAuditPage(c.filter, c.skip, c.count);
        std::vector<std::string> accounts;
        for (const accounts::AuditRow& row : page.Rows) accounts.push_back(row.Entry.Account);
        EXPECT_EQ(accounts, c.accounts) << c.filter.Account << "/" << c.filter.Action << " " << c.skip;
        EXPECT_EQ(page.More, c.more) << c.filter.Account << " " << c.skip;
    }
}

TEST_F(AuditReading, AChangeIsNotMadeWhenALaterFailedLineOfTheSameActorAccountAndKeysSaysSo) {
    Write("audit.log", Line("bob", "edit") +                        // made (a later edit failed, not this one)
                           Line("bob", "edit") +                    // not made
                           Line("bob", "edit", "other") +           // another user's: made
                           Line("carol", "delete") +                // made: its failure names another action
                           Line("bob", "edit-failed") + Line("carol", "edit-failed") + Line("dave", "add"));
    const accounts::AuditPage page = accounts::ReadAuditPage({}, 0, 10);
    std::vector<std::string> shown;
    for (const accounts::AuditRow& row : page.Rows)
        shown.push_back(row.Entry.Account + " " + row.Entry.Action + (row.NotMade ? " not made" : ""));
    EXPECT_EQ(shown, (std::vector<std::string>{"dave add", "carol edit-failed", "bob edit-failed", "carol delete",
                                               "bob edit", "bob edit not made", "bob edit"}));
    // The pairing holds across pages and filters: the failure is read whatever is shown.
    const accounts::AuditPage older = accounts::ReadAuditPage({"bob", "admin", "edit"}, 0, 1);
    ASSERT_EQ(older.Rows.size(), 1u);
    EXPECT_TRUE(older.Rows[0].NotMade);
}

TEST(BackupBeforeLine, TheNewestBackupNoLaterThanTheLineAndAtMostAMinuteBefore) {
    const std::vector<accounts::BackupFile> backups = {
        {"b5", "2026-12-01T10:02:00Z", 0}, {"b4", "2026-12-01T10:00:05Z", 0}, {"b3", "2026-12-01T10:00:05Z", 0},
        {"b2", "2026-12-01T09:59:59Z", 0}, {"b1", "bad time", 0},
    };
    const std::pair<std::string, std::string> cases[] = {
        {"2026-12-01T10:00:05Z", "b4"}, {"2026-12-01T10:00:06Z", "b4"}, {"2026-12-01T10:01:05Z", "b4"},
        {"2026-12-01T10:01:06Z", ""},   {"2026-12-01T10:00:04Z", "b2"}, {"2026-12-01T09:59:58Z", ""},
        {"2026-12-01T10:02:00Z", "b5"}, {"2027-01-01T00:00:00Z", ""},   {"not a time", ""},
    };
    for (const auto& [time, expected] : cases) {
        const accounts::BackupFile* found = accounts::BackupBeforeLine(backups, time);
        EXPECT_EQ(found == nullptr ? "" : found->Name, expected) << time;
    }
    EXPECT_EQ(accounts::BackupBeforeLine({}, "2026-12-01T10:00:05Z"), nullptr);
}

TEST(IsoTime, OnlyTheShapeTheLogWritesAndARealDateParse) {
    using namespace std::chrono;
    EXPECT_EQ(accounts::ParseIsoTime("2026-12-13T10:29:09Z"), sys_days{2026y / 12 / 13} + 10h + 29min + 9s);
    EXPECT_EQ(accounts::ParseIsoTime("2024-02-29T23:59:59Z"), sys_days{2024y / 2 / 29} + 23h + 59min + 59s);
    EXPECT_EQ(accounts::ParseIsoTime("1970-01-01T00:00:00Z"), sys_seconds{});
    for (const std::string text : {"", "2026-12-13T10:29:09", "2026-12-13 10:29:09Z", "2026-12-13T10:29:09z", "2026-13-01T00:00:00Z",
                                   "2025-02-29T00:00:00Z", "2026-12-13T24:00:00Z", "2026-12-13T10:60:00Z",
                                   "2026-12-13T10:29:60Z", "2026-12-1aT10:29:09Z", "+026-12-13T10:29:09Z",
                                   "2026-12-13T10:29:09Z "})
        EXPECT_EQ(accounts::ParseIsoTime(text), std::nullopt) << text;
}

TEST(LocalTimeText, ATextThatIsNoTimeComesBackAsItIs) {
    for (const std::string text : {"", "no time", "2026-12-13T10:29:09"}) EXPECT_EQ(accounts::LocalTimeText(text), text);
}

} // namespace

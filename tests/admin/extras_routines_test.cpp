// The routines of the extras that decide on their own: the account version,
// the audit log's lines, which backups go, the menu's order and pages, the
// settings read from the configuration file, the import's confirmation field.
#include "accounts/audit_log.h"
#include "accounts/backups.h"
#include "accounts/installation.h"
#include "accounts/name_search.h"
#include "accounts/version.h"
#include "admin/extras/exchange.h"
#include "accounts/listed_order.h"
#include "platform/ascii.h"
#include "profile/testing.h"
#include "tests/support/scoped_drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>

namespace {

TEST(AccountVersion, IsTheFnv1aHashOfTheExactBytes) {
    EXPECT_EQ(accounts::AccountVersion(""), "cbf29ce484222325");
    EXPECT_EQ(accounts::AccountVersion("a"), "af63dc4c8601ec8c");
    EXPECT_NE(accounts::AccountVersion("[USER=bob]\r\nk=1\r\n"), accounts::AccountVersion("[USER=bob]\nk=1\n"));
    EXPECT_TRUE(accounts::IsAccountVersion(accounts::AccountVersion("x")));
    for (const std::string text : {"", "cbf29ce48422232", "cbf29ce4842223255", "CBF29CE484222325", "cbf29ce48422232g"})
        EXPECT_FALSE(accounts::IsAccountVersion(text)) << text;
}

TEST(ImportField, IsBase64UrlWithoutPaddingAndGivesEveryByteBack) {
    // RFC 4648's vectors, and the two characters the URL-safe alphabet changes.
    const std::pair<std::string, std::string> known[] = {
        {"", ""},           {"f", "Zg"},         {"fo", "Zm8"},           {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"},
    };
    for (const auto& [bytes, field] : known) {
        EXPECT_EQ(admin::ImportField(bytes), field) << bytes;
        EXPECT_EQ(admin::BytesOfImportField(field), bytes) << field;
    }
    std::mt19937 random(11);
    for (size_t size = 0; size < 300; ++size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 255);
        const std::string field = admin::ImportField(bytes);
        EXPECT_EQ(field.size(), (size * 4 + 2) / 3);
        EXPECT_TRUE(std::regex_match(field, std::regex("[A-Za-z0-9_-]*"))) << "what a browser posts as it is";
        EXPECT_EQ(admin::BytesOfImportField(field), bytes) << size;
    }
}

TEST(ImportField, ATextNoEncodingMakesIsRefused) {
    // Padding, a lone character past a group, bits left over, characters of other alphabets.
    for (const std::string& field : std::vector<std::string>{"Zg==", "Zm9vY", "Zh", "Zm9", "Zm+v", "Zm/v", "Zm 9v", "Zm9v\n",
                                                              std::string("Z\0g", 3)})
        EXPECT_EQ(admin::BytesOfImportField(field), std::nullopt) << field;
}

TEST(AuditLine, EveryFieldComesBackWholeAndNoValueMakesALineOrFieldOfItsOwn) {
    const accounts::AuditEntry entries[] = {
        {"2026-12-13T10:29:09Z", "admin", "127.0.0.1", "edit", "bob", "Group,Access2"},
        {"t", "", "", "add", "", ""},
        {"t", "ad\tmin", "\r\n", "delete", "a\\b\\t", "Password"},
        {"t", std::string("\0\x1f\x7f", 3), "::1", "edit", "M\xfcller \t\r\n", "x\ty"},
    };
    for (const accounts::AuditEntry& entry : entries) {
        const std::string line = accounts::AuditLine(entry);
        ASSERT_TRUE(line.ends_with("\r\n"));
        const std::string_view body(line.data(), line.size() - 2);
        EXPECT_EQ(body.find_first_of("\r\n"), std::string_view::npos) << line;
        EXPECT_EQ(std::count(body.begin(), body.end(), '\t'), 5) << line;
        accounts::AuditEntry back;
        ASSERT_TRUE(accounts::ParseAuditLine(body, back)) << line;
        EXPECT_EQ(back.Time, entry.Time);
        EXPECT_EQ(back.User, entry.User);
        EXPECT_EQ(back.Address, entry.Address);
        EXPECT_EQ(back.Action, entry.Action);
        EXPECT_EQ(back.Account, entry.Account);
        EXPECT_EQ(back.ChangedKeys, entry.ChangedKeys);
    }
    EXPECT_EQ(accounts::AuditLine({"t", "u", "a", "edit", "a\\b", "K"}), "t\tu\ta\tedit\ta\\\\b\tK\r\n");
    EXPECT_EQ(accounts::AuditLine({"t", "\x01", "", "add", "", ""}), "t\t\\x01\t\tadd\t\t\r\n");
}

TEST(AuditLine, ALineTheLogCouldNotHaveWrittenIsNoEntry) {
    accounts::AuditEntry entry;
    for (const std::string line : {"", "a\tb\tc\td\te", "a\tb\tc\td\te\tf\tg", "a\tb\tc\td\te\\", "a\tb\tc\td\te\\q\tf",
                                   "a\tb\tc\td\te\\x4\tf", "a\tb\tc\td\te\\xZZ\tf"})
        EXPECT_FALSE(accounts::ParseAuditLine(line, entry)) << line;
    EXPECT_TRUE(accounts::ParseAuditLine("a\tb\tc\td\te\\x4A\tf", entry));
    EXPECT_EQ(entry.Account, "eJ");
}

TEST(Backups, TheOldestBeyondTheNewestKeptGoByTimeThenNumber) {
    const std::vector<std::string> names = {
        "morvane.ini",
        "morvane.ini.lock",
        "morvane.ini.20261213T102909Z-1.bak",
        "morvane.ini.20261213T102909Z.bak",
        "Morvane.INI.20261213T102909Z-10.bak",
        "morvane.ini.20261213T102909Z-2.bak",
        "morvane.ini.20251231T235959Z.bak",
        "morvane.ini.20270101T000000Z.bak",
        // Not backups of the account file.
        "morvane.ini.20261213T102909Z-0.bak",
        "morvane.ini.20261213T102909Z-.bak",
        "morvane.ini.20261213T102909.bak",
        "morvane.ini.2026121310290Z9.bak",
        "morvane.ini.20261213T102909Z.bak.tmp",
        "other.ini.20200101T000000Z.bak",
        "xmorvane.ini.20200101T000000Z.bak",
        "morvane.ini20200101T000000Z.bak",
    };
    const std::string made = "morvane.ini.20270101T000000Z.bak";
    EXPECT_EQ(accounts::BackupsBeyond(names, "morvane.ini", 3, made),
              (std::vector<std::string>{"morvane.ini.20251231T235959Z.bak", "morvane.ini.20261213T102909Z.bak",
                                        "morvane.ini.20261213T102909Z-1.bak"}));
    EXPECT_EQ(accounts::BackupsBeyond(names, "morvane.ini", 6, made), std::vector<std::string>{});
    const std::vector<std::string> all = accounts::BackupsBeyond(names, "morvane.ini", 0, made);
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(std::find(all.begin(), all.end(), made), all.end()) << "the backup just made never goes";
}

TEST(Backups, NamesTimedAfterTheBackupJustMadeNeitherCountNorGo) {
    // Planted by whoever may write the folder, or left by a clock that ran ahead.
    std::vector<std::string> names;
    for (int n = 1; n <= 20; ++n) names.push_back("morvane.ini.99991231T235959Z-" + std::to_string(n) + ".bak");
    names.push_back("morvane.ini.20261213T102910Z.bak");
    const std::vector<std::string> real = {"morvane.ini.20261213T102900Z.bak", "morvane.ini.20261213T102905Z.bak",
                                           "morvane.ini.20261213T102909Z.bak", "morvane.ini.20261213T102909Z-1.bak"};
    names.insert(names.end(), real.begin(), real.end());
    const struct {
        size_t kept;
        std::vector<std::string> beyond;
    } cases[] = {
        {1, {real[0], real[1], real[2]}},
        {2, {real[0], real[1]}},
        {4, {}},
        {20, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(accounts::BackupsBeyond(names, "morvane.ini", c.kept, real.back()), c.beyond) << c.kept;
    EXPECT_EQ(accounts::BackupsBeyond(names, "morvane.ini", 1, "not a backup name"), std::vector<std::string>{});
}

TEST(Backups, ABackupMadeAfterOlderOnesOfItsSecondWereRemovedStillComesLast) {
    const std::string stamp = "20261213T102909Z";
    const struct {
        std::vector<std::string> names;
        unsigned long next;
    } cases[] = {
        {{}, 0},
        {{"morvane.ini", "morvane.ini.20261213T102908Z-4.bak"}, 0},
        {{"morvane.ini.20261213T102909Z.bak"}, 1},
        {{"morvane.ini.20261213T102909Z-1.bak", "MORVANE.INI.20261213T102909Z-2.bak"}, 3},
        // The first ones of the second were pruned: the next is still the last.
        {{"morvane.ini.20261213T102909Z-7.bak", "morvane.ini.20261213T102909Z-5.bak"}, 8},
        {{"other.ini.20261213T102909Z-9.bak", "morvane.ini.20261213T102909Z-x.bak"}, 0},
    };
    for (const auto& c : cases) {
        const unsigned long next = accounts::NextBackupNumber(c.names, "morvane.ini", stamp);
        EXPECT_EQ(next, c.next);
        // Named so, it is the newest: nothing of its second goes before it.
        std::vector<std::string> names = c.names;
        std::string made = "morvane.ini." + stamp;
        if (next != 0) {
            made += '-';
            made += std::to_string(next);
        }
        names.push_back(made + ".bak");
        // Every other backup of the file goes before it.
        const std::vector<std::string> beyond = accounts::BackupsBeyond(names, "morvane.ini", 1, names.back());
        static const std::regex backup(R"(morvane\.ini\.\d{8}T\d{6}Z(-[1-9]\d*)?\.bak)", std::regex::icase);
        const auto backups = std::count_if(names.begin(), names.end(),
                                           [](const std::string& name) { return std::regex_match(name, backup); });
        EXPECT_EQ(beyond.size(), static_cast<size_t>(backups) - 1) << names.back();
    }
}

TEST(AccountMenu, OrdersNamesWithoutRegardToCase) {
    std::vector<std::string> names = {"bob", "Bob", "alice", "ALICE2", "a", "B", "\xfc", "_x", "Zed", "zed"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return accounts::ListedBefore(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"_x", "a", "alice", "ALICE2", "B", "Bob", "bob", "Zed", "zed", "\xfc"}));
}

TEST(AccountMenu, TheSearchFoldsTheLettersAToZOnlyAndFindsTextThatStartsAgainWithinAPartialMatch) {
    const struct {
        std::string name, text;
        bool holds;
    } cases[] = {
        // The letters A to Z in either case; every other byte only as itself.
        {"Alice", "LIC", true},
        {"ALICE", "lice", true},
        {"a[b", "A[B", true},
        {"a{b", "A[B", false}, // '{' is '[' + 0x20, no letter
        {"a@b", "A`B", false},
        {"M\xfcller", "\xfc", true},
        {"M\xfcller", "\xdc", false}, // 0xDC is 0xFC's capital in windows-1252, but no ASCII letter
        {"M\xdcLLER", "\xfcller", false},
        {"\xe9t\xe9", "\xc9T\xc9", false},
        {"x\xff", "X\xFF", true},
        // The empty text is in every name; a text is in no shorter name.
        {"Alice", "", true},
        {"", "", true},
        {"", "a", false},
        {"al", "alice", false},
        {"abc", "abd", false},
        {"abc", "abc", true},
        // A match that fails part way, where the text begins again inside
        // what was matched: a search that starts over after the failed byte
        // misses these.
        {"aaab", "aab", true},
        {"AAAB", "aab", true},
        {"abaabab", "abab", true},
        {"abaabaabb", "abaabb", true},
        {"aabaabaaab", "aabaaab", true},
        {"abcabcabd", "ABCABD", true},
        {"abcabcab", "abcabd", false},
        {"aaaa", "aaaaa", false},
        {std::string(254, 'a') + "b", std::string(127, 'A') + "B", true},
        {std::string(254, 'a') + "c", std::string(127, 'A') + "B", false},
    };
    for (const auto& c : cases) EXPECT_EQ(accounts::NameSearch(c.text).Holds(c.name), c.holds) << c.name << " / " << c.text;

    // Beside the plain definition (the text compared at every place), on
    // names and texts of few bytes, so that texts repeat themselves and
    // names hold them in part and whole: a letter in both cases, and two
    // bytes that differ by the bit that tells a letter's case.
    const auto holdsAt = [](std::string_view name, std::string_view text) {
        for (size_t at = 0; at + text.size() <= name.size(); ++at)
            if (platform::EqualsIgnoringCase(name.substr(at, text.size()), text)) return true;
        return false;
    };
    std::mt19937 random(17);
    const std::string bytes = "aA\xc1\xe1";
    for (int round = 0; round < 4000; ++round) {
        std::string name(random() % 17, ' ');
        for (char& c : name) c = bytes[random() % bytes.size()];
        // A text of up to six bytes, half of them taken from the name, a byte changed now and then.
        std::string text(random() % 7, ' ');
        for (char& c : text) c = bytes[random() % bytes.size()];
        if (round % 2 == 0 && name.size() >= text.size()) {
            text = name.substr(random() % (name.size() - text.size() + 1), text.size());
            if (!text.empty() && round % 3 == 0) text[random() % text.size()] = bytes[random() % bytes.size()];
        }
        ASSERT_EQ(accounts::NameSearch(text).Holds(name), holdsAt(name, text)) << name << " / " << text;
    }
}

TEST(ExtrasSettings, TheSwitchAndTheNumberOfBackupsComeFromTheConfiguration) {
    const testing_support::ScopedDrives drives;
    const struct {
        std::string lines;
        bool on;
        size_t backups;
    } cases[] = {
        {"", false, 20},
        {"Extras=yes\r\n", true, 20},
        {"Extras = YES \r\nBackups=5\r\n", true, 5},
        {"Extras=no\r\nBackups=0\r\n", false, 0},
        {"Backups=99999\r\n", false, 99999},
        {"Backups=100000\r\n", false, 20},
        {"Backups=-1\r\n", false, 20},
        {"Backups=+3\r\n", false, 20},
        {"Backups=3x\r\n", false, 20},
        {"Backups=\r\n", false, 20},
        {"Backups=\"7\"\r\n", false, 7},
    };
    for (const auto& c : cases) {
        drives.Write("c/morvanewww/morvaneWWW.ini", "[Morvane]\r\nLocation=D:\\ftp\r\n" + c.lines);
        profile::testing::ForgetCache();
        const accounts::Installation installation = accounts::ReadInstallation();
        EXPECT_EQ(installation.Extras, c.on) << c.lines;
        EXPECT_EQ(installation.BackupsKept, c.backups) << c.lines;
        EXPECT_EQ(installation.AccountFile(), "D:\\ftp\\morvane.ini") << c.lines;
    }
}

} // namespace

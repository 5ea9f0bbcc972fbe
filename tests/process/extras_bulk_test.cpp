// Whole runs of the changes of many accounts from the extras' menu: the
// confirmation that lists what will change (and writes nothing), the change
// in one replacement with one backup and an audit line an account, accounts
// changed or deleted meanwhile left as they are (409), and the mistakes that
// write nothing (400).
#include "tests/process/extras_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using admin_testing::DataFolder;
using extras_testing::AuditFieldsAfterTime;
using extras_testing::AuditLines;
using extras_testing::Backups;
using extras_testing::ExtrasPageHeader;
using extras_testing::Holds;
using extras_testing::PostedForm;

// A data folder with the extras on and these accounts.
struct ExtrasData : DataFolder {
    // Every test here starts with the extras on and its own account file.
    explicit ExtrasData(const std::string& accounts) {
        EnableExtras();
        WriteAccounts(accounts);
    }
};

// The accounts a confirmation lists in its form, with their versions.
std::vector<std::string> ConfirmedNames(const PostedForm& form) {
    std::vector<std::string> names;
    // Rows are numbered from 1 and the loop stops at the first missing AccountN, so a gap in the
    // numbers ends the list.
    for (int row = 1; form.Has("Account" + std::to_string(row)); ++row) {
        // Each confirmed account carries a version of exactly 16 lowercase hex digits.
        EXPECT_TRUE(std::regex_match(form["Version" + std::to_string(row)], std::regex("[0-9a-f]{16}")));
        names.push_back(form["Account" + std::to_string(row)]);
    }
    return names;
}

TEST(ExtrasBulk, TickedAccountsAreDisabledOnceConfirmedInOneReplacement) {
    // Carol has Enable=YES, bob has no Enable key, dave is already disabled and erin is never
    // ticked.
    const std::string before = "[USER=carol]\r\nEnable=YES\r\nGroup=c\r\n[USER=bob]\r\nGroup=b\r\n"
                               "[USER=dave]\r\nEnable=NO\r\n[USER=erin]\r\n";
    ExtrasData data(before);
    // The menu's form, as a browser posts it with three boxes ticked (bob, carol, dave).
    const std::string menu = data.Get("size=50").out;
    const PostedForm choice(menu);
    EXPECT_EQ(choice["Action"], "bulk-preview");
    EXPECT_EQ(choice["Scope"], "ticked");
    EXPECT_EQ(choice["Operation"], "disable");
    const std::string preview = data.Post(choice.Body() + "&Account1=bob&Account2=carol&Account3=dave").out;
    EXPECT_TRUE(preview.starts_with(ExtrasPageHeader("Morvane WWW --- Change Accounts"))) << preview;
    EXPECT_TRUE(Holds(preview, "<P>Disable 3 accounts? ")) << preview;
    // Columns are name, Enable, Group and an empty fourth; bob has no Enable key yet shows YES.
    EXPECT_TRUE(Holds(preview, "<TR><TD>bob</TD><TD>YES</TD><TD>b</TD><TD></TD></TR>\r\n"
                               "<TR><TD>carol</TD><TD>YES</TD><TD>c</TD><TD></TD></TR>\r\n"
                               "<TR><TD>dave</TD><TD>NO</TD><TD></TD><TD></TD></TR>\r\n")) << preview;
    // The way back leads to the menu's page as it was.
    EXPECT_TRUE(preview.ends_with("<a href=\"/cgi-bin/secure/MorvaneWWW.exe?size=50\">Back to the menu</a></nav>\r\n</body></html>\r\n"));
    EXPECT_EQ(data.Accounts(), before) << "a confirmation writes nothing";
    EXPECT_EQ(AuditLines(data), std::vector<std::string>{});

    const PostedForm confirmation(preview);
    // Names are sorted by name; in the next test they were ticked as dave, carol, bob and still
    // come back as bob, carol, dave.
    EXPECT_EQ(ConfirmedNames(confirmation), (std::vector<std::string>{"bob", "carol", "dave"}));
    const std::string done = data.Post(confirmation.Body()).out;
    EXPECT_TRUE(done.starts_with(ExtrasPageHeader("Morvane WWW --- Accounts Changed"))) << done;
    // Dave was already disabled, so he is counted apart and not written, which leaves 2 changed
    // out of 3.
    EXPECT_TRUE(Holds(done, "Changed (2):</P><UL><LI>")) << done;
    EXPECT_TRUE(Holds(done, "Already so, not written (1):</P><UL><LI><a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=dave\">dave</a>"))
        << done;
    // Carol's Enable line is changed where it stands, bob gets "Enable=NO" at the end of his
    // section, and dave and erin stay byte for byte.
    EXPECT_EQ(data.Accounts(), "[USER=carol]\r\nEnable=NO\r\nGroup=c\r\n[USER=bob]\r\nGroup=b\r\nEnable=NO\r\n"
                               "[USER=dave]\r\nEnable=NO\r\n[USER=erin]\r\n");
    const std::vector<std::string> log = AuditLines(data);
    ASSERT_EQ(log.size(), 2u);
    // Each audit line carries, after its time, two empty fields, then the action, the account and
    // the keys it touched.
    EXPECT_EQ(AuditFieldsAfterTime(log[0]), "\t\tedit\tbob\tEnable");
    EXPECT_EQ(AuditFieldsAfterTime(log[1]), "\t\tedit\tcarol\tEnable");
    // The whole run makes one backup, not one per account.
    EXPECT_EQ(Backups(data).size(), 1u);
}

TEST(ExtrasBulk, AccountsChangedOrDeletedSinceTheConfirmationAreLeftAndTheOthersChanged) {
    const std::string before = "[USER=bob]\r\nGroup=b\r\n[USER=carol]\r\nGroup=c\r\n[USER=dave]\r\nGroup=d\r\n";
    ExtrasData data(before);
    // "+" is a space and "%C3%A9" is UTF-8; nobody does not exist, so only 3 of the 4 ticked
    // accounts reach the confirmation.
    const std::string body = "_charset_=UTF-8&Action=bulk-preview&find=&Scope=ticked&Operation=set&Key=Group&"
                             "Value=new+%C3%A9&Account1=dave&Account2=carol&Account3=bob&Account4=nobody";
    const std::string preview = data.Post(body).out;
    EXPECT_TRUE(Holds(preview, "<P>Set Group to &quot;new \xc3\xa9&quot; in 3 accounts? ")) << preview;
    EXPECT_TRUE(Holds(preview, "<P>There is no account <B>nobody</B> any more: it is not in the change.</P>")) << preview;
    const PostedForm confirmation(preview);
    EXPECT_EQ(ConfirmedNames(confirmation), (std::vector<std::string>{"bob", "carol", "dave"}));

    // Meanwhile carol is changed and dave deleted.
    const std::string meanwhile = "[USER=bob]\r\nGroup=b\r\n[USER=carol]\r\nGroup=c2\r\n";
    // Rewriting the file directly gives carol a new version and removes dave, while bob's section
    // stays as it was.
    data.WriteAccounts(meanwhile);
    const auto done = data.Post(confirmation.Body());
    // Any account left out of the change turns the page into "Changed in Part" with status 409.
    EXPECT_TRUE(done.out.starts_with(ExtrasPageHeader("Morvane WWW --- Accounts Changed in Part", "409 Conflict"))) << done.out;
    EXPECT_TRUE(Holds(done.out, "Changed (1):</P><UL><LI><a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=bob\">bob</a></LI></UL>"))
        << done.out;
    EXPECT_TRUE(Holds(done.out, "changed by someone else after your confirmation was made (1). Look at them and change them "
                                "again if need be:</P><UL><LI><a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=carol\">carol</a>"))
        << done.out;
    EXPECT_TRUE(Holds(done.out, "deleted after your confirmation was made (1):</P><UL><LI>dave</LI></UL>")) << done.out;
    // The value written in UTF-8 is stored in the file's single-byte code page, so the accented
    // letter becomes the one byte E9.
    EXPECT_EQ(data.Accounts(), "[USER=bob]\r\nGroup=new \xe9\r\n[USER=carol]\r\nGroup=c2\r\n");
    const std::vector<std::string> log = AuditLines(data);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(AuditFieldsAfterTime(log[0]), "\t\tedit\tbob\tGroup");
    EXPECT_EQ(Backups(data).size(), 1u);

    // Confirmed again, every account is now stale or gone: nothing written at all.
    const std::string after = data.Accounts();
    // Bob now has a new version too, so the same confirmation finds every account stale or gone.
    const auto again = data.Post(confirmation.Body());
    EXPECT_TRUE(again.out.starts_with(ExtrasPageHeader("Morvane WWW --- Accounts Changed in Part", "409 Conflict"))) << again.out;
    EXPECT_TRUE(Holds(again.out, "<P>No account was changed; the account file was not written.</P>")) << again.out;
    EXPECT_EQ(data.Accounts(), after);
    EXPECT_EQ(AuditLines(data).size(), 1u);
    EXPECT_EQ(Backups(data).size(), 1u);
}

TEST(ExtrasBulk, AllThatTheSearchAndFilterListAreDeleted) {
    // "find=AL" matches alpha, Alps and alt whatever their case, "show=disabled" keeps Alps and
    // alt ("Enable=no" counts as disabled too), and "Scope=all" ignores the ticked beta.
    ExtrasData data("[USER=alpha]\r\n[USER=Alps]\r\nEnable=NO\r\n[USER=beta]\r\nEnable=NO\r\n"
                                 "[USER=alt]\r\nEnable=no\r\nGroup=g\r\n");
    const std::string preview =
        data.Post("_charset_=UTF-8&Action=bulk-preview&find=AL&show=disabled&Scope=all&Operation=delete&Account1=beta").out;
    EXPECT_TRUE(Holds(preview, "<P>Delete 2 accounts? Their sections go from the account file; ")) << preview;
    const PostedForm confirmation(preview);
    EXPECT_EQ(ConfirmedNames(confirmation), (std::vector<std::string>{"Alps", "alt"}));
    const std::string done = data.Post(confirmation.Body()).out;
    EXPECT_TRUE(Holds(done, "<P>Deleted (2):</P><UL><LI>Alps</LI><LI>alt</LI></UL>")) << done;
    EXPECT_EQ(data.Accounts(), "[USER=alpha]\r\n[USER=beta]\r\nEnable=NO\r\n");
    const std::vector<std::string> log = AuditLines(data);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(AuditFieldsAfterTime(log[0]), "\t\tdelete\tAlps\tEnable");
    // A delete records every key its section held, joined by commas: Enable and Group for alt,
    // only Enable for Alps.
    EXPECT_EQ(AuditFieldsAfterTime(log[1]), "\t\tdelete\talt\tEnable,Group");
    // The way back keeps the search and the filter.
    EXPECT_TRUE(Holds(done, "?find=AL&amp;show=disabled\">Back to the menu</a>")) << done;
}

TEST(ExtrasBulk, AMistakeGetsAPageSayingWhatAndWritesNothing) {
    std::string accounts = "[USER=bob]\r\nGroup=b\r\n";
    // Accounts many0 to many500 make 501 matches for "find=many", one over the limit of 500.
    for (int n = 0; n < 501; ++n) accounts += "[USER=many" + std::to_string(n) + "]\r\n";
    ExtrasData data(accounts);
    const std::string bob = "&Account1=bob";
    // A well-formed version, so in the last case it is the line break that is refused.
    const std::string version = "&Version1=0123456789abcdef";
    const struct {
        std::string body;
        std::string says;
    } cases[] = {
        {"Action=bulk-preview&Scope=ticked&Operation=disable", "no account was ticked."},
        {"Action=bulk-preview&Operation=rename" + bob, "Choose what to do with the accounts"},
        {"Action=bulk-preview&Operation=set&Key=Password&Value=x" + bob, "Choose the key to set"},
        {"Action=bulk-preview&Operation=set&Key=Shell&Value=x" + bob, "Choose the key to set"},
        {"Action=bulk-preview&Operation=set&Key=Group&Value=" + std::string(4097, 'x') + bob,
         "The value is longer than 4096 characters."},
        {"Action=bulk-preview&Operation=set&Key=Group&Value=a%0Ab" + bob, "The value may not hold a line break"},
        {"Action=bulk-preview&Operation=set&Key=Group&Value=%E2%82%AC%E2%98%83" + bob,
         "The value holds \xE2\x80\x9C\xE2\x98\x83\xE2\x80\x9D, which the account file's code page (Windows-1252) cannot hold."},
        {"Action=bulk-preview&Scope=all&find=many&Operation=enable", "the menu lists 501 accounts, and a change takes at most 500"},
        {"Action=bulk-preview&Operation=enable&Account1=nobody", "none of the accounts ticked exists any more."},
        {"Action=bulk&Operation=disable", "the confirmation names no account."},
        {"Action=bulk&Operation=set&Key=Group&Value=a%0Db" + bob + version, "The value may not hold a line break"},
    };
    for (const auto& c : cases) {
        // Every case posts with "_charset_=UTF-8", and each must give a 400 page that says nothing
        // was changed and why.
        const std::string page = data.Post("_charset_=UTF-8&" + c.body).out;
        EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Change Accounts", "400 Bad Request"))) << c.body << "\n" << page;
        EXPECT_TRUE(Holds(page, "<P>Nothing was changed: ")) << c.body;
        EXPECT_TRUE(Holds(page, c.says)) << c.body << "\n" << page;
    }
    // A confirmation whose version no page made.
    const std::string forged = data.Post("_charset_=UTF-8&Action=bulk&Operation=disable" + bob + "&Version1=xyz").out;
    // Only the status is checked, since the 400 line may come first or among the other headers.
    EXPECT_TRUE(forged.starts_with("Status: 400 Bad Request\r\n") || Holds(forged, "\r\nStatus: 400 Bad Request\r\n")) << forged;
    // Checked once after all the cases: none of them wrote the file, an audit line or a backup.
    EXPECT_EQ(data.Accounts(), accounts);
    EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
    EXPECT_EQ(Backups(data), std::vector<std::string>{});
}

TEST(ExtrasBulk, APostFromAnotherSiteIsRefusedBeforeAnythingIsRead) {
    const std::string before = "[USER=bob]\r\nGroup=b\r\n";
    ExtrasData data(before);
    const PostedForm confirmation(data.Post("_charset_=UTF-8&Action=bulk-preview&Operation=disable&Account1=bob").out);
    for (const std::string& body : {std::string("_charset_=UTF-8&Action=bulk-preview&Operation=disable&Account1=bob"),
                                    confirmation.Body()}) {
        const std::string page =
            data.PostWithHeaders(body, {"HTTP_HOST=127.0.0.1:8080", "HTTP_ORIGIN=http://evil.example"}).out;
        EXPECT_TRUE(Holds(page, "Status: 403 Forbidden\r\n")) << page;
    }
    EXPECT_EQ(data.Accounts(), before);
    EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
}

} // namespace

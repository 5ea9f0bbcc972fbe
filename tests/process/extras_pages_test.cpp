// Whole runs of the extras' pages (Extras=YES): the switch itself, the forms,
// the deletion's confirmation, and what the pages say of names that name no
// account. The menu's are in extras_menu_test.cpp.
#include "tests/process/extras_fixture.h"

#include <gtest/gtest.h>

namespace {

using admin_testing::Crlf;
using admin_testing::DataFolder;
using extras_testing::ExtrasPageHeader;
using extras_testing::FormAt;
using extras_testing::Holds;
using extras_testing::PostedForm;

const std::string kMenuEnd = extras_testing::kExtrasPageEnd;

std::string Link(const std::string& query, const std::string& text) {
    return "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?" + query + "\">" + text + "</a>";
}

TEST(ExtrasSwitch, OnlyYesInAnyCaseTurnsTheExtrasOn) {
    const struct {
        std::string line; // of [Morvane]
        bool on;
    } cases[] = {
        {"Extras=YES", true},   {"Extras=yes", true},    {"EXTRAS = Yes ", true},   {"Extras=\"YES\"", true},
        {"Extras=NO", false},   {"Extras=", false},      {"Extras=1", false},       {"Extras=TRUE", false},
        {"Extras=YES!", false}, {"Extras=Y ES", false},  {"; Extras=YES", false},   {"", false},
    };
    for (const auto& c : cases) {
        DataFolder data;
        testing_support::WriteTextFile(data.ProgramFolder() + "/morvaneWWW.ini",
                                       "[Morvane]\r\nLocation=D:\\ftp\r\n" + c.line + "\r\n");
        data.WriteAccounts("[USER=bob]\r\n");
        const std::string menu = data.Get("").out;
        EXPECT_EQ(Holds(menu, "History of changes"), c.on) << c.line << "\n" << menu;
        if (!c.on) {
            EXPECT_TRUE(Holds(menu, "Edit a user:<BR>\r\n<a href")) << c.line;
        }
    }
}

TEST(ExtrasSwitch, WithoutItTheExtrasQueriesAndPostsDoNothingNew) {
    DataFolder data;
    const std::string before = "[USER=bob]\r\nGroup=staff\r\n[USER=carol]\r\nGroup=c\r\n";
    data.WriteAccounts(before);
    // A query the plain program does not know gets no answer at all.
    for (const std::string query : {"view=history", "find=bo", "find=bo&page=2", "delete=bob", "view=add&like=bob",
                                     "page=2", "view=export", "view=import"})
        EXPECT_EQ(data.Get(query).out, "") << query;
    // The plain add form, not the extras' one.
    EXPECT_TRUE(Holds(data.Get("view=add").out, "<PRE>")) << data.Get("view=add").out;

    // A post of the extras' delete form is a plain update of the name it carries.
    const auto deleted = data.Post("Action=delete&UserName=carol&Version=0123456789abcdef&ShownGroup=c");
    EXPECT_TRUE(Holds(deleted.out, "<h1>Add/Update is complete</h1>")) << deleted.out;
    const std::string after = data.Accounts();
    EXPECT_TRUE(Holds(after, "[USER=carol]\r\nGroup=\r\n")) << after;
    EXPECT_TRUE(after.starts_with("[USER=bob]\r\nGroup=staff\r\n")) << after;
    // And nothing of the extras is kept.
    EXPECT_FALSE(testing_support::FileExists(extras_testing::AuditLogPath(data)));
    EXPECT_EQ(extras_testing::Backups(data), std::vector<std::string>{});
}

TEST(ExtrasForms, TheEditFormShowsTheStoredValuesWithChoicesDefaultsAndHelp) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=other]\r\nGroup=wrong\r\n"
                       "[user=Bob Smith]\r\n"
                       "Password=$y$secret\r\n"
                       "HideHidden=yes\r\n"       // neither YES nor NO: offered as it is
                       "RelPaths=\r\n"            // empty: the default
                       "Group = a&b <\"c\">\r\n"
                       "HomeDir=" + std::string(300, 'h') + "\r\n");
    const std::string page = data.Get("edit=bob+smith").out;
    ASSERT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Edit User"))) << page;
    for (const std::string& fragment : std::vector<std::string>{
             "<INPUT TYPE=\"hidden\" NAME=\"Action\" VALUE=\"edit\">",
             "<INPUT TYPE=\"hidden\" NAME=\"UserName\" VALUE=\"Bob Smith\">", // the name as the file spells it
             "<INPUT TYPE=\"hidden\" NAME=\"ShownGroup\" VALUE=\"a&amp;b &lt;&quot;c&quot;&gt;\">",
             "<INPUT TYPE=\"hidden\" NAME=\"ShownEnable\" VALUE=\"\">",
             "<TR><TD>UserName:</TD><TD><B>Bob Smith</B></TD>",
             "<TR><TD>Password:</TD><TD><INPUT TYPE=\"password\" NAME=\"Password\" SIZE=\"50\" MAXLENGTH=\"255\" "
             "AUTOCOMPLETE=\"new-password\"></TD>",
             "<INPUT TYPE=\"password\" NAME=\"PasswordAgain\"",
             "Leave both blank to keep the current password.",
             "<SELECT NAME=\"Enable\"><OPTION VALUE=\"YES\" SELECTED>YES</OPTION><OPTION VALUE=\"NO\">NO</OPTION></SELECT>",
             "<SELECT NAME=\"HideHidden\"><OPTION VALUE=\"YES\">YES</OPTION><OPTION VALUE=\"NO\">NO</OPTION>"
             "<OPTION VALUE=\"yes\" SELECTED>yes</OPTION></SELECT>",
             "<SELECT NAME=\"RelPaths\"><OPTION VALUE=\"YES\">YES</OPTION><OPTION VALUE=\"NO\" SELECTED>NO</OPTION></SELECT>",
             "<INPUT TYPE=\"text\" NAME=\"Group\" SIZE=\"50\" MAXLENGTH=\"255\" VALUE=\"a&amp;b &lt;&quot;c&quot;&gt;\">",
             "VALUE=\"" + std::string(300, 'h') + "\">",
             "<TD>YES lets the account log in; NO locks it out without deleting it.</TD>",
             "<INPUT TYPE=\"SUBMIT\" VALUE=\"Save Changes\">",
             "<P>" + Link("delete=Bob+Smith", "Delete this account") + " - " +
                 Link("view=add&amp;like=Bob+Smith", "New account like this one") + "</P>",
         })
        EXPECT_TRUE(Holds(page, Crlf(fragment))) << fragment << "\n" << page;
    EXPECT_FALSE(Holds(page, "$y$secret")) << "no hash on the page";
    EXPECT_TRUE(page.ends_with(kMenuEnd));
    const PostedForm form(page);
    EXPECT_EQ(form["Version"].size(), 16u);
    EXPECT_EQ(form["Version"].find_first_not_of("0123456789abcdef"), std::string::npos) << form["Version"];
}

TEST(ExtrasForms, TheAddFormIsEmptyOrFilledFromTheAccountItIsLike) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=bob]\r\nPassword=$y$secret\r\nEnable=NO\r\nGroup=staff\r\nAccess1=D:\\pub,RL\r\n");
    const PostedForm empty = FormAt(data, "view=add");
    EXPECT_EQ(empty["Action"], "add");
    EXPECT_EQ(empty["UserName"], "");
    EXPECT_EQ(empty["Enable"], "YES");
    EXPECT_EQ(empty["HideHidden"], "NO");
    EXPECT_EQ(empty["Group"], "");
    EXPECT_FALSE(empty.Has("Version"));
    EXPECT_TRUE(Holds(data.Get("view=add").out, "Leave both blank for an account without a password."));

    const std::string page = data.Get("view=add&like=BOB").out;
    EXPECT_TRUE(Holds(page, "A new account like <B>bob</B>: its values are filled in")) << page;
    const PostedForm like(page);
    EXPECT_EQ(like["Action"], "add");
    EXPECT_EQ(like["UserName"], "");
    EXPECT_EQ(like["Password"], "");
    EXPECT_EQ(like["Enable"], "NO");
    EXPECT_EQ(like["Group"], "staff");
    EXPECT_EQ(like["Access1"], "D:\\pub,RL");
    EXPECT_FALSE(Holds(page, "$y$secret"));
}

TEST(ExtrasPages, TheDeletionPageNamesTheAccountAndOnlyItsPostDeletes) {
    DataFolder data;
    data.EnableExtras();
    const std::string before = "[USER=a&b]\r\nPassword=$y$secret\r\nGroup=<g>\r\n";
    data.WriteAccounts(before);
    const std::string page = data.Get("delete=a%26b").out;
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Delete User"))) << page;
    EXPECT_TRUE(Holds(page, "<P>Delete the account <B>a&amp;b</B>?")) << page;
    EXPECT_TRUE(Holds(page, "<TR><TD>Group:</TD><TD>&lt;g&gt;</TD></TR>")) << page;
    EXPECT_TRUE(Holds(page, Link("edit=a%26b", "Keep it: back to its form"))) << page;
    EXPECT_FALSE(Holds(page, "$y$secret"));
    const PostedForm form(page);
    EXPECT_EQ(form["Action"], "delete");
    EXPECT_EQ(form["UserName"], "a&b");
    EXPECT_EQ(data.Accounts(), before) << "showing the page deletes nothing";
}

TEST(ExtrasPages, ANameThatNamesNoAccountOrOneWithBlankEndsGetsAClearPage) {
    DataFolder data;
    data.EnableExtras();
    const std::string before = "[USER=bob]\r\n[USER= spaced]\r\n";
    data.WriteAccounts(before);
    const std::string missing = ExtrasPageHeader("Morvane WWW") + Crlf(
        "<P>Sorry, there is no account named <B>no&lt;body&gt;</B>.</P>\n") + kMenuEnd;
    for (const std::string query : {"edit=no%3Cbody%3E", "delete=no%3Cbody%3E", "view=add&like=no%3Cbody%3E"})
        EXPECT_EQ(data.Get(query).out, missing) << query;
    for (const std::string query : {"edit=+spaced", "delete=+spaced", "edit=bob+"})
        EXPECT_TRUE(Holds(data.Get(query).out, "cannot be changed here")) << query;
    EXPECT_EQ(data.Accounts(), before);
}

TEST(ExtrasPages, EveryPageOfTheExtrasEndsWithALinkToTheMenu) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=bob]\r\n");
    for (const std::string query : {"", "find=b", "view=add", "view=add&like=bob", "edit=bob", "delete=bob",
                                     "view=history", "edit=nobody", "anything=else"})
        EXPECT_TRUE(data.Get(query).out.ends_with(kMenuEnd)) << query;
}

} // namespace

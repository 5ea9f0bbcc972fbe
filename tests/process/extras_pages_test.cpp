// Whole runs of the extras' pages (Extras=YES): the switch itself, the forms,
// the deletion's confirmation, and what the pages say of names that name no
// account. The menu's are in extras_menu_test.cpp.
#include "tests/process/extras_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>

namespace {

using admin_testing::Crlf;
using admin_testing::DataFolder;
using extras_testing::ExtrasPageHeader;
using extras_testing::FormAt;
using extras_testing::Holds;
using extras_testing::PostedForm;

// The fixed end of every extras page, used by the ends_with checks.
const std::string kMenuEnd = extras_testing::kExtrasPageEnd;

// The query must already be URL-encoded and HTML-escaped as the page writes it, for example
// "view=add&amp;like=Bob+Smith".
std::string Link(const std::string& query, const std::string& text) {
    return "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?" + query + "\">" + text + "</a>";
}

// From these cases: key case and blanks around the key and value are ignored, and a quoted "YES"
// counts. Any other value, a blank inside the word, a commented line, or no line at all leaves the
// extras off.
TEST(ExtrasSwitch, OnlyYesInAnyCaseTurnsTheExtrasOn) {
    const struct {
        std::string line; // of [Morvane]
        bool on;
    } cases[] = {
        {"Extras=YES", true},   {"Extras=yes", true},    {"EXTRAS = Yes ", true},   {"Extras=\"YES\"", true},
        {"Extras=NO", false},   {"Extras=", false},      {"Extras=1", false},       {"Extras=TRUE", false},
        {"Extras=YES!", false}, {"Extras=Y ES", false},  {"; Extras=YES", false},   {"", false},
    };
    // A fresh folder for each case, since the switch is read from the ini file.
    for (const auto& c : cases) {
        DataFolder data;
        // The ini file is written by hand rather than through EnableExtras, so each case controls
        // the exact Extras line.
        testing_support::WriteTextFile(data.ProgramFolder() + "/morvaneWWW.ini",
                                       "[Morvane]\r\nLocation=D:\\ftp\r\n" + c.line + "\r\n");
        data.WriteAccounts("[USER=bob]\r\n");
        const std::string menu = data.Get("").out;
        // The history link appears only on the extras' menu.
        EXPECT_EQ(Holds(menu, "History of changes"), c.on) << c.line << "\n" << menu;
        if (!c.on) {
            // With the switch off, the plain menu's edit list must still be there.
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
    // The plain update honours no delete. It rewrites carol with an empty Group, because the post
    // carries ShownGroup but no Group field.
    EXPECT_TRUE(Holds(deleted.out, "<h1>Add/Update is complete</h1>")) << deleted.out;
    const std::string after = data.Accounts();
    EXPECT_TRUE(Holds(after, "[USER=carol]\r\nGroup=\r\n")) << after;
    // bob's section is untouched.
    EXPECT_TRUE(after.starts_with("[USER=bob]\r\nGroup=staff\r\n")) << after;
    // And nothing of the extras is kept.
    EXPECT_FALSE(testing_support::FileExists(extras_testing::AuditLogPath(data)));
    EXPECT_EQ(extras_testing::Backups(data), std::vector<std::string>{});
}

TEST(ExtrasForms, TheEditFormShowsTheStoredValuesWithChoicesDefaultsAndHelp) {
    DataFolder data;
    data.EnableExtras();
    // The section header is lower-case and the name holds a blank. The lower-case query
    // "bob+smith" still finds it, and the form shows the name as the file spells it.
    data.WriteAccounts("[USER=other]\r\nGroup=wrong\r\n"
                       "[user=Bob Smith]\r\n"
                       "Password=$y$secret\r\n"
                       "HideHidden=yes\r\n"       // neither YES nor NO: offered as it is
                       "RelPaths=\r\n"            // empty: the default
                       "Group = a&b <\"c\">\r\n"
                       "HomeDir=" + std::string(300, 'h') + "\r\n");
    // A "+" in the query decodes to a blank.
    const std::string page = data.Get("edit=bob+smith").out;
    ASSERT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Edit User"))) << page;
    // Each fragment goes through Crlf before the search.
    for (const std::string& fragment : std::vector<std::string>{
             "<INPUT TYPE=\"hidden\" NAME=\"Action\" VALUE=\"edit\">",
             "<INPUT TYPE=\"hidden\" NAME=\"UserName\" VALUE=\"Bob Smith\">", // the name as the file spells it
             "<INPUT TYPE=\"hidden\" NAME=\"ShownGroup\" VALUE=\"a&amp;b &lt;&quot;c&quot;&gt;\">",
             "<INPUT TYPE=\"hidden\" NAME=\"ShownEnable\" VALUE=\"\">",
             "<TR><TD>UserName:</TD><TD><B>Bob Smith</B></TD>",
             "<TR><TD><LABEL FOR=\"Password\">Password</LABEL>:</TD><TD><INPUT TYPE=\"password\" NAME=\"Password\" "
             "ID=\"Password\" aria-describedby=\"help-Password\" SIZE=\"50\" MAXLENGTH=\"511\" "
             "AUTOCOMPLETE=\"new-password\"></TD>",
             "<INPUT TYPE=\"password\" NAME=\"PasswordAgain\"",
             "Leave both blank to keep the current password.",
             "<TR><TD><LABEL FOR=\"Enable\">Enable</LABEL>:</TD><TD><SELECT NAME=\"Enable\" ID=\"Enable\" "
             "aria-describedby=\"help-Enable\"><OPTION VALUE=\"YES\" SELECTED>YES</OPTION><OPTION VALUE=\"NO\">NO</OPTION>"
             "</SELECT></TD><TD ID=\"help-Enable\">YES lets the account log in; NO locks it out without deleting it.</TD></TR>",
             "<SELECT NAME=\"HideHidden\" ID=\"HideHidden\" aria-describedby=\"help-HideHidden\"><OPTION VALUE=\"YES\">YES"
             "</OPTION><OPTION VALUE=\"NO\">NO</OPTION><OPTION VALUE=\"yes\" SELECTED>yes</OPTION></SELECT>",
             "<SELECT NAME=\"RelPaths\" ID=\"RelPaths\" aria-describedby=\"help-RelPaths\"><OPTION VALUE=\"YES\">YES</OPTION>"
             "<OPTION VALUE=\"NO\" SELECTED>NO</OPTION></SELECT>",
             "<TR><TD><LABEL FOR=\"Group\">Group</LABEL>:</TD><TD><INPUT TYPE=\"text\" NAME=\"Group\" ID=\"Group\" "
             "aria-describedby=\"help-Group\" SIZE=\"50\" MAXLENGTH=\"4096\" VALUE=\"a&amp;b &lt;&quot;c&quot;&gt;\">",
             "MAXLENGTH=\"4096\" VALUE=\"" + std::string(300, 'h') + "\">",
             "<INPUT TYPE=\"SUBMIT\" VALUE=\"Save Changes\">",
             "<P>" + Link("delete=Bob+Smith", "Delete this account") + " - " +
                 Link("view=add&amp;like=Bob+Smith", "New account like this one") + "</P>",
         })
        EXPECT_TRUE(Holds(page, Crlf(fragment))) << fragment << "\n" << page;
    // The stored password hash must never be sent to the browser.
    EXPECT_FALSE(Holds(page, "$y$secret")) << "no hash on the page";
    EXPECT_TRUE(page.ends_with(kMenuEnd));
    const PostedForm form(page);
    // The Version is sixteen lower-case hex digits.
    EXPECT_EQ(form["Version"].size(), 16u);
    EXPECT_EQ(form["Version"].find_first_not_of("0123456789abcdef"), std::string::npos) << form["Version"];
}

TEST(ExtrasForms, TheAddFormIsEmptyOrFilledFromTheAccountItIsLike) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=bob]\r\nPassword=$y$secret\r\nEnable=NO\r\nGroup=staff\r\nAccess1=D:\\pub,RL\r\n");
    // FormAt parses the form from the page fetched with this query.
    const PostedForm empty = FormAt(data, "view=add");
    EXPECT_EQ(empty["Action"], "add");
    EXPECT_EQ(empty["UserName"], "");
    EXPECT_EQ(empty["Enable"], "YES");
    EXPECT_EQ(empty["HideHidden"], "NO");
    EXPECT_EQ(empty["Group"], "");
    EXPECT_FALSE(empty.Has("Version"));
    EXPECT_TRUE(Holds(data.Get("view=add").out, "Leave both blank for an account without a password."));

    // First the new account's name, on a page of its own.
    const std::string ask = data.Get("view=add&like=BOB").out;
    EXPECT_TRUE(ask.starts_with(ExtrasPageHeader("Morvane WWW --- Add User"))) << ask;
    EXPECT_TRUE(Holds(ask, "<P>A new account like <B>bob</B>. First its name:")) << ask;
    EXPECT_TRUE(Holds(ask, Crlf("<FORM METHOD=\"GET\" ACTION=\"/cgi-bin/secure/MorvaneWWW.exe\" ACCEPT-CHARSET=\"UTF-8\">"
                                "<INPUT TYPE=\"hidden\" NAME=\"_charset_\" VALUE=\"\">\n"
                                "<INPUT TYPE=\"hidden\" NAME=\"view\" VALUE=\"add\"><INPUT TYPE=\"hidden\" NAME=\"like\" "
                                "VALUE=\"bob\">\n"
                                "<P><LABEL FOR=\"name\">Name of the new account:</LABEL> <INPUT TYPE=\"text\" NAME=\"name\" "
                                "ID=\"name\" SIZE=\"50\" MAXLENGTH=\"255\" REQUIRED AUTOFOCUS VALUE=\"\">\n")))
        << ask;
    // No value of the source account appears before a name is given.
    EXPECT_FALSE(Holds(ask, "staff")) << "no values before the name";

    // "+carol+" decodes to " carol ", and UserName comes back as "carol", so blanks around the
    // typed name are dropped.
    const std::string page = data.Get("view=add&like=bob&name=+carol+").out;
    EXPECT_TRUE(Holds(page, "A new account like <B>bob</B>: its values are filled in")) << page;
    const PostedForm like(page);
    EXPECT_EQ(like["Action"], "add");
    EXPECT_EQ(like["UserName"], "carol");
    // The source account's password is never copied into the new form.
    EXPECT_EQ(like["Password"], "");
    EXPECT_EQ(like["Enable"], "NO");
    EXPECT_EQ(like["Group"], "staff");
    EXPECT_EQ(like["Access1"], "D:\\pub,RL");
    EXPECT_FALSE(Holds(page, "$y$secret"));
    // bob's values hold no path naming bob, so there is no notice about renamed folders.
    EXPECT_FALSE(Holds(page, "are renamed")) << "no folder named after bob";
}

// From these values: a path part that equals the source name in any case is renamed, as in
// HomeDir, Access1 and Access2 (CAROL). caroline, the file carol.txt and the path-less Group are
// left as they are, and the notice names only the three renamed keys.
TEST(ExtrasForms, ACopyRenamesTheFoldersNamedAfterItsSourceOnTheFormItShows) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=Carol]\r\nPassword=$y$secret\r\nGroup=carol\r\nHomeDir=D:\\ftp\\carol\r\n"
                       "LoginMesFile=D:\\ftp\\carol.txt\r\nAccess1=D:\\ftp\\carol,RWMLCD\r\nAccess2=D:\\ftp\\CAROL\\in,RL\r\n"
                       "Access3=D:\\ftp\\caroline,RL\r\nAccess4=D:\\pub,RL\r\n[USER=dave]\r\n");
    const std::string page = data.Get("view=add&like=carol&name=J%C3%B6rg").out;
    EXPECT_TRUE(Holds(page, "<P>The folders named after <B>Carol</B> are renamed to <B>J\xC3\xB6rg</B> in HomeDir, Access1, "
                            "Access2: check them before adding the account.</P>"))
        << page;
    const PostedForm form(page);
    EXPECT_EQ(form["UserName"], "J\xC3\xB6rg");
    EXPECT_EQ(form["Group"], "carol") << "no path";
    EXPECT_EQ(form["HomeDir"], "D:\\ftp\\J\xC3\xB6rg");
    EXPECT_EQ(form["LoginMesFile"], "D:\\ftp\\carol.txt");
    EXPECT_EQ(form["Access1"], "D:\\ftp\\J\xC3\xB6rg,RWMLCD");
    EXPECT_EQ(form["Access2"], "D:\\ftp\\J\xC3\xB6rg\\in,RL");
    EXPECT_EQ(form["Access3"], "D:\\ftp\\caroline,RL");
    EXPECT_EQ(form["Access4"], "D:\\pub,RL");

    // A name that cannot be: the page that asks for it again, saying why.
    const struct {
        // An existing name in another case gets 409 with a link to that account. Bad characters
        // and a blank name get 400.
        std::string name;
        std::string status;
        std::string says;
    } refused[] = {
        {"DAVE", "409 Conflict",
         "An account named <a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=dave\">dave</a> exists already"},
        {"%C5%81ukasz", "400 Bad Request",
         "The name holds \xE2\x80\x9C\xC5\x81\xE2\x80\x9D, which the account file's code page (Windows-1252) cannot hold."},
        {"a%5Db", "400 Bad Request", "The name may not hold &quot;]&quot;"},
        {"+", "400 Bad Request", "Type a name for the account."},
    };
    // For each refused name, the name page comes back with the mistake tied to the name field, and
    // no POST form is offered yet.
    for (const auto& c : refused) {
        const std::string again = data.Get("view=add&like=carol&name=" + c.name).out;
        EXPECT_TRUE(again.starts_with(ExtrasPageHeader("Morvane WWW --- Add User", c.status))) << c.name << again;
        EXPECT_TRUE(Holds(again, "<LI ID=\"mistake-1\">" + c.says)) << c.name << again;
        EXPECT_TRUE(Holds(again, "ID=\"name\" aria-describedby=\"mistake-1\" SIZE=\"50\"")) << c.name;
        EXPECT_FALSE(Holds(again, "<FORM METHOD=\"POST\"")) << c.name;
    }
}

TEST(ExtrasForms, EveryFieldHasALabelAndMistakesAreTiedToTheirFields) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=bob]\r\nGroup=g\r\n");
    // Captures NAME and ID of each text or password input and each select, only where ID comes
    // right after NAME.
    const std::regex field(R"re(<(?:INPUT TYPE="(?:text|password)"|SELECT) NAME="([^"]*)" ID="([^"]*)")re");
    for (const std::string query : {"view=add", "edit=bob", "view=add&like=bob", "view=add&like=bob&name=x"}) {
        const std::string page = data.Get(query).out;
        size_t fields = 0;
        // Each match needs NAME equal to ID and a label pointing at that ID.
        for (std::sregex_iterator it(page.begin(), page.end(), field), end; it != end; ++it, ++fields) {
            EXPECT_EQ((*it)[1], (*it)[2]) << query;
            EXPECT_TRUE(Holds(page, "<LABEL FOR=\"" + (*it)[2].str() + "\">")) << query << " " << (*it)[1];
        }
        EXPECT_GT(fields, 0u) << query;
        // This pattern matches every such field whatever follows it. Equal counts mean no field
        // slipped past the stricter pattern above.
        static const std::regex anyField(R"re(<(INPUT TYPE="(text|password)"|SELECT))re");
        EXPECT_EQ(fields, static_cast<size_t>(std::distance(std::sregex_iterator(page.begin(), page.end(), anyField),
                                                            std::sregex_iterator())))
            << "every field has an ID: " << query;
    }

    // Two mistakes: each tied to its field, the first of them on the form focused.
    PostedForm form = FormAt(data, "view=add");
    // Two mistakes: a "]" in the name, and an Access2 of 4097 characters, one more than the 4096
    // limit.
    form.Set("UserName", "a]b").Set("Access2", std::string(4097, 'a'));
    const std::string page = data.Post(form.Body()).out;
    EXPECT_TRUE(Holds(page, "<LI ID=\"mistake-1\">The name may not hold")) << page;
    EXPECT_TRUE(Holds(page, "<LI ID=\"mistake-2\">The value of Access2 is longer")) << page;
    // The mistake's ID comes before the help ID in aria-describedby, and only the first mistaken
    // field gets AUTOFOCUS.
    EXPECT_TRUE(Holds(page, "NAME=\"UserName\" ID=\"UserName\" aria-describedby=\"mistake-1 help-UserName\" AUTOFOCUS SIZE")) << page;
    EXPECT_TRUE(Holds(page, "NAME=\"Access2\" ID=\"Access2\" aria-describedby=\"mistake-2 help-Access2\" SIZE")) << page;
    size_t focused = 0;
    // Counts every AUTOFOCUS on the page. Exactly one must be there.
    for (size_t at = page.find(" AUTOFOCUS"); at != std::string::npos; at = page.find(" AUTOFOCUS", at + 1)) ++focused;
    EXPECT_EQ(focused, 1u);
}

TEST(ExtrasPages, TheDeletionPageNamesTheAccountAndOnlyItsPostDeletes) {
    DataFolder data;
    data.EnableExtras();
    // The "&" in the name and the "<g>" group check escaping in text, in links (%26) and in the
    // form.
    const std::string before = "[USER=a&b]\r\nPassword=$y$secret\r\nGroup=<g>\r\n";
    data.WriteAccounts(before);
    const std::string page = data.Get("delete=a%26b").out;
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Delete User"))) << page;
    EXPECT_TRUE(Holds(page, "<P>Delete the account <B>a&amp;b</B>?")) << page;
    EXPECT_TRUE(Holds(page, "<TR><TH SCOPE=\"row\">Group:</TH><TD>&lt;g&gt;</TD></TR>")) << page;
    EXPECT_TRUE(Holds(page, Link("edit=a%26b", "Keep it: back to its form"))) << page;
    EXPECT_FALSE(Holds(page, "$y$secret"));
    const PostedForm form(page);
    EXPECT_EQ(form["Action"], "delete");
    EXPECT_EQ(form["UserName"], "a&b");
    // Showing the confirmation page is read-only.
    EXPECT_EQ(data.Accounts(), before) << "showing the page deletes nothing";
}

TEST(ExtrasPages, ANameThatNamesNoAccountOrOneWithBlankEndsGetsAClearPage) {
    DataFolder data;
    data.EnableExtras();
    const std::string before = "[USER=bob]\r\n[USER= spaced]\r\n";
    data.WriteAccounts(before);
    // The whole page is compared, so header, message and menu end must match exactly.
    const std::string missing = ExtrasPageHeader("Morvane WWW") + Crlf(
        "<P>Sorry, there is no account named <B>no&lt;body&gt;</B>.</P>\n") + kMenuEnd;
    // edit, delete and like all give the same page for a missing name.
    for (const std::string query : {"edit=no%3Cbody%3E", "delete=no%3Cbody%3E", "view=add&like=no%3Cbody%3E"})
        EXPECT_EQ(data.Get(query).out, missing) << query;
    // A leading blank in the file's name, or a trailing blank in the query ("bob+"), gets the
    // "cannot be changed here" page.
    for (const std::string query : {"edit=+spaced", "delete=+spaced", "edit=bob+"})
        EXPECT_TRUE(Holds(data.Get(query).out, "cannot be changed here")) << query;
    EXPECT_EQ(data.Accounts(), before);
}

TEST(ExtrasPages, EveryPageOfTheExtrasEndsWithALinkToTheMenu) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=bob]\r\n");
    // This includes an unknown query and a missing account, which must end with the menu link as
    // well.
    for (const std::string query : {"", "find=b", "view=add", "view=add&like=bob", "edit=bob", "delete=bob",
                                     "view=history", "edit=nobody", "anything=else"})
        EXPECT_TRUE(data.Get(query).out.ends_with(kMenuEnd)) << query;
}

} // namespace

// Whole runs of the extras' pages (Extras=YES): the switch itself, the menu
// with its search and pages, the forms, the deletion's confirmation, and what
// the pages say of names that name no account.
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

const std::string kMenuEnd = extras_testing::kExtrasPageEnd;

// The extras' menu from its head to the list, for `find` and a count line.
std::string MenuTop(const std::string& find, const std::string& count) {
    return ExtrasPageHeader("Morvane WWW") + Crlf(
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=add\">Add Morvane FTP Account</a> - "
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=history\">History of changes</a> - "
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=export\">Export to CSV</a> - "
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=import\">Import from CSV</a><BR>\n"
        "<FORM METHOD=\"GET\" ACTION=\"/cgi-bin/secure/MorvaneWWW.exe\" ACCEPT-CHARSET=\"UTF-8\">\n"
        "Find accounts whose name holds: <INPUT TYPE=\"text\" NAME=\"find\" SIZE=\"30\" MAXLENGTH=\"255\" VALUE=\"" +
        find + "\"> <INPUT TYPE=\"SUBMIT\" VALUE=\"Find\">\n"
        "</FORM>\n" + count + "\n");
}

std::string Link(const std::string& query, const std::string& text) {
    return "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?" + query + "\">" + text + "</a>";
}

// The account names a menu page links, in page order.
std::vector<std::string> ListedNames(const std::string& page) {
    std::vector<std::string> names;
    const std::string marker = "?edit=";
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at)) {
        const size_t text = page.find("\">", at) + 2;
        names.push_back(page.substr(text, page.find("</a>", text) - text));
        at = text;
    }
    return names;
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

TEST(ExtrasMenu, CountsAndSortsTheAccountsWithoutRegardToCaseAndEscapesThem) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("; head\r\n"
                       "[USER=bob]\r\n"
                       "[Other]\r\n"          // no account
                       "[USER=Alice]\r\n"
                       "[user=dave]\r\n"      // an account to every read and write
                       "[USER=a&b <x>]\r\n"
                       "[USER=BOB]\r\n"       // the same account as bob: written nowhere, not listed
                       "[USER=]\r\n"          // no name a link could carry
                       "[USER=alice2]\r\n"
                       "[ USER=Carol ] ;x\r\n");
    EXPECT_EQ(data.Get("").out,
              MenuTop("", "<P>6 accounts.</P>") + Crlf(
                  "Edit a user:<BR>\n" +
                  Link("edit=a%26b+%3Cx%3E", "a&amp;b &lt;x&gt;") + "<BR>\n" +
                  Link("edit=Alice", "Alice") + "<BR>\n" +
                  Link("edit=alice2", "alice2") + "<BR>\n" +
                  Link("edit=bob", "bob") + "<BR>\n" +
                  Link("edit=Carol", "Carol") + "<BR>\n" +
                  Link("edit=dave", "dave") + "<BR>\n") +
                  kMenuEnd);
    EXPECT_EQ(data.Get("view=all").out, data.Get("").out);
}

TEST(ExtrasMenu, FindListsTheNamesHoldingTheTextWithoutRegardToCase) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=Alice]\r\n[USER=sally]\r\n[USER=bob]\r\n[USER=M\xfcller]\r\n[USER=x<\"y\">]\r\n");
    const struct {
        std::string query;
        std::vector<std::string> names;
    } cases[] = {
        {"find=AL", {"Alice", "sally"}},
        {"find=al&page=1", {"Alice", "sally"}},
        {"find=lice", {"Alice"}},
        {"find=%C3%BC", {"M\xc3\xbcller"}}, // typed in the page, which sends UTF-8
        {"find=%FC", {"M\xc3\xbcller"}},    // a link of an older release, in the file's code page
        {"find=%DC", {}}, // only the ASCII letters fold
        {"find=%3C%22", {"x&lt;&quot;y&quot;&gt;"}},
        {"find=zzz", {}},
        {"find=", {"Alice", "bob", "M\xc3\xbcller", "sally", "x&lt;&quot;y&quot;&gt;"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ListedNames(data.Get(c.query).out), c.names) << c.query;
    const std::string page = data.Get("find=%3C%22").out;
    EXPECT_TRUE(page.starts_with(MenuTop("&lt;&quot;", "<P>1 of 5 accounts have &quot;&lt;&quot;&quot; in their name.</P>")))
        << page;
    EXPECT_TRUE(Holds(data.Get("find=zzz").out, "<P>0 of 5 accounts have &quot;zzz&quot; in their name.</P>\r\n</main>"));
}

TEST(ExtrasMenu, ASearchTextLongerThanANameCanBeIsRefusedAndNothingListed) {
    DataFolder data;
    data.EnableExtras();
    const std::string longest = "<" + std::string(253, 'n') + "\xe9"; // 255 characters
    data.WriteAccounts("[USER=bob]\r\n[USER=" + longest + "]\r\n");
    const std::string query = "%3C" + std::string(253, 'N') + "%E9";
    const std::string shown = "&lt;" + std::string(253, 'N') + "\xc3\xa9";
    // At the longest a name may be, the text is searched as any other.
    EXPECT_EQ(ListedNames(data.Get("find=" + query).out),
              std::vector<std::string>{"&lt;" + std::string(253, 'n') + "\xc3\xa9"});
    EXPECT_TRUE(Holds(data.Get("find=" + std::string(255, 'b')).out, "<P>0 of 2 accounts have &quot;"));

    const struct {
        std::string query;
        std::string shown; // in the search box
        size_t length;
    } cases[] = {
        {"find=" + query + "x", shown + "x", 256},
        {"find=" + query + "%22%3E&page=2", shown + "&quot;&gt;", 257},
        {"find=" + std::string(5000, 'b'), std::string(5000, 'b'), 5000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data.Get(c.query).out,
                  MenuTop(c.shown, "<P>Nothing was searched: the text to find has " + std::to_string(c.length) +
                                       " characters, and an account name has at most 255. Search for a shorter "
                                       "part of the name.</P>") +
                      kMenuEnd)
            << c.query;
    }
}

TEST(ExtrasMenu, ShowsFiveHundredAPageWithLinksToThePreviousAndNext) {
    DataFolder data;
    data.EnableExtras();
    std::vector<std::string> names;
    for (int n = 1; n <= 1203; ++n) names.push_back((n % 2 ? "User" : "user") + std::to_string(10000 + n));
    std::vector<std::string> shuffled = names;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::string file;
    for (const std::string& name : shuffled) file += "[USER=" + name + "]\r\n";
    data.WriteAccounts(file + "[USER=other]\r\n");
    const auto slice = [&](size_t from, size_t to) {
        return std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(from),
                                        names.begin() + static_cast<std::ptrdiff_t>(to));
    };

    const struct {
        std::string query;
        size_t from, to;
        std::string links; // "" when the page has none
    } cases[] = {
        {"find=user", 0, 500, "<P>" + Link("find=user&amp;page=2", "Next 500") + "</P>"},
        {"find=USER&page=2", 500, 1000,
         "<P>" + Link("find=USER&amp;page=1", "Previous 500") + " - " + Link("find=USER&amp;page=3", "Next 500") + "</P>"},
        {"find=user&page=3", 1000, 1203, "<P>" + Link("find=user&amp;page=2", "Previous 500") + "</P>"},
        {"find=user&page=99", 1000, 1203, "<P>" + Link("find=user&amp;page=2", "Previous 500") + "</P>"},
        {"find=user&page=0", 0, 500, "<P>" + Link("find=user&amp;page=2", "Next 500") + "</P>"},
        {"find=user&page=two", 0, 500, "<P>" + Link("find=user&amp;page=2", "Next 500") + "</P>"},
        {"find=user&page=-1", 0, 500, "<P>" + Link("find=user&amp;page=2", "Next 500") + "</P>"},
        {"find=user&page=99999999999999999999", 0, 500, "<P>" + Link("find=user&amp;page=2", "Next 500") + "</P>"},
        {"find=user1010", 99, 109, ""},
    };
    for (const auto& c : cases) {
        const std::string page = data.Get(c.query).out;
        EXPECT_EQ(ListedNames(page), slice(c.from, c.to)) << c.query;
        if (c.to - c.from == 500 || c.from >= 500) {
            EXPECT_TRUE(Holds(page, std::string("Accounts ") + std::to_string(c.from + 1) + " to " + std::to_string(c.to) + " of 1203:<BR>"))
                << c.query;
        }
        EXPECT_TRUE(c.links.empty() ? !Holds(page, " 500</a>") : Holds(page, c.links + "\r\n" + kMenuEnd)) << c.query << page;
    }
    const std::string all = data.Get("page=3").out;
    EXPECT_TRUE(Holds(all, "<P>1204 accounts.</P>")) << all;
    EXPECT_EQ(ListedNames(all).back(), "User11203");
    EXPECT_TRUE(Holds(all, Link("page=2", "Previous 500"))) << all;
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
    EXPECT_FALSE(Holds(ask, "staff")) << "no values before the name";

    const std::string page = data.Get("view=add&like=bob&name=+carol+").out;
    EXPECT_TRUE(Holds(page, "A new account like <B>bob</B>: its values are filled in")) << page;
    const PostedForm like(page);
    EXPECT_EQ(like["Action"], "add");
    EXPECT_EQ(like["UserName"], "carol");
    EXPECT_EQ(like["Password"], "");
    EXPECT_EQ(like["Enable"], "NO");
    EXPECT_EQ(like["Group"], "staff");
    EXPECT_EQ(like["Access1"], "D:\\pub,RL");
    EXPECT_FALSE(Holds(page, "$y$secret"));
    EXPECT_FALSE(Holds(page, "are renamed")) << "no folder named after bob";
}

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
    const std::regex field(R"re(<(?:INPUT TYPE="(?:text|password)"|SELECT) NAME="([^"]*)" ID="([^"]*)")re");
    for (const std::string query : {"view=add", "edit=bob", "view=add&like=bob", "view=add&like=bob&name=x"}) {
        const std::string page = data.Get(query).out;
        size_t fields = 0;
        for (std::sregex_iterator it(page.begin(), page.end(), field), end; it != end; ++it, ++fields) {
            EXPECT_EQ((*it)[1], (*it)[2]) << query;
            EXPECT_TRUE(Holds(page, "<LABEL FOR=\"" + (*it)[2].str() + "\">")) << query << " " << (*it)[1];
        }
        EXPECT_GT(fields, 0u) << query;
        static const std::regex anyField(R"re(<(INPUT TYPE="(text|password)"|SELECT))re");
        EXPECT_EQ(fields, static_cast<size_t>(std::distance(std::sregex_iterator(page.begin(), page.end(), anyField),
                                                            std::sregex_iterator())))
            << "every field has an ID: " << query;
    }

    // Two mistakes: each tied to its field, the first of them on the form focused.
    PostedForm form = FormAt(data, "view=add");
    form.Set("UserName", "a]b").Set("Access2", std::string(4097, 'a'));
    const std::string page = data.Post(form.Body()).out;
    EXPECT_TRUE(Holds(page, "<LI ID=\"mistake-1\">The name may not hold")) << page;
    EXPECT_TRUE(Holds(page, "<LI ID=\"mistake-2\">The value of Access2 is longer")) << page;
    EXPECT_TRUE(Holds(page, "NAME=\"UserName\" ID=\"UserName\" aria-describedby=\"mistake-1 help-UserName\" AUTOFOCUS SIZE")) << page;
    EXPECT_TRUE(Holds(page, "NAME=\"Access2\" ID=\"Access2\" aria-describedby=\"mistake-2 help-Access2\" SIZE")) << page;
    size_t focused = 0;
    for (size_t at = page.find(" AUTOFOCUS"); at != std::string::npos; at = page.find(" AUTOFOCUS", at + 1)) ++focused;
    EXPECT_EQ(focused, 1u);
}

TEST(ExtrasPages, TheDeletionPageNamesTheAccountAndOnlyItsPostDeletes) {
    DataFolder data;
    data.EnableExtras();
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

// Whole runs of the administration pages, compared byte for byte.
#include "tests/process/admin_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using admin_testing::Crlf;
using admin_testing::DataFolder;
using admin_testing::ErrorPage;
using admin_testing::kStage;
using admin_testing::PageHeader;

const std::string kMenuTop = PageHeader("Morvane WWW") + Crlf(
    "<center><h1>Morvane WWW</h1></center><HR>\n"
    "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=add\">Add Morvane FTP Account</a><BR>\n"
    "<BR><BR>\n"
    "Edit a user:<BR>\n");

TEST(AdminMenu, ListsEveryAccountHeaderInFileOrder) {
    DataFolder data;
    data.WriteAccounts(
        "; accounts\r\n"
        "[USER=bob]\r\nPassword=x\r\n"
        "[user=lower]\r\n"          // not "[USER=": not listed
        " [USER=indented]\r\n"      // does not start with "[USER=": not listed
        "[USER=bob] ;note\r\n"      // the last character goes, whatever it is
        "[USER=anne]   \r\n"        // trimmed first
        "[USER=]\n"
        "[USER=x\r");
    const std::string expected = kMenuTop + Crlf(
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=bob\">bob</a><BR>\n"
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=bob%5D+%3Bnot\">bob] ;not</a><BR>\n"
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=anne\">anne</a><BR>\n"
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=\"></a><BR>\n"
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=\"></a><BR>\n");
    EXPECT_EQ(data.Get("").out, expected);
    EXPECT_EQ(data.Get("view=all").out, expected);
}

// The file is read in blocks of 256 KiB: a header line is listed whole
// wherever a block ends, in it or just before or after it, and whatever its length.
TEST(AdminMenu, ListsHeadersWhereverABlockEnds) {
    constexpr size_t kBlock = 256 * 1024;
    const std::string longName(kBlock + 10, 'n');
    struct Case {
        const char* what;
        std::string accounts;
        std::vector<std::string> names;
    };
    std::vector<Case> cases;
    for (const size_t before : {kBlock - 12, kBlock - 8, kBlock - 7, kBlock - 6, kBlock - 2, kBlock - 1})
        cases.push_back({"a header near the end of a block", std::string(before - 1, 'x') + "\n[USER=abc]\r\n[USER=d]", {"abc", "d"}});
    cases.push_back({"a line break split by a block's end", std::string(kBlock - 1, 'x') + "\r\n[USER=abc]\r\n", {"abc"}});
    cases.push_back({"a prefix that is no line start there", std::string(kBlock - 3, 'x') + "[USER=no]\n[USER=yes]\n", {"yes"}});
    cases.push_back({"a header longer than a block", "[USER=a]\r\n[USER=" + longName + "]\r\n[USER=b]\r\n", {"a", longName, "b"}});
    for (const Case& c : cases) {
        DataFolder data;
        data.WriteAccounts(c.accounts);
        std::string expected = kMenuTop;
        for (const std::string& name : c.names)
            expected += Crlf("<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=" + name + "\">" + name + "</a><BR>\n");
        EXPECT_EQ(data.Get("").out, expected) << c.what;
    }
}

TEST(AdminMenu, EncodesTheLinkAndEscapesTheTextOfEveryName) {
    DataFolder data;
    data.WriteAccounts("[USER=a&b+c%d e]\r\n[USER=<script>\"x\"</script>]\r\n");
    EXPECT_EQ(data.Get("view=all").out,
              kMenuTop + Crlf("<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=a%26b%2Bc%25d+e\">a&amp;b+c%d e</a><BR>\n"
                              "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=%3Cscript%3E%22x%22%3C%2Fscript%3E\">"
                              "&lt;script&gt;&quot;x&quot;&lt;/script&gt;</a><BR>\n"));
}

TEST(AdminMenu, EveryLinkLeadsBackToItsAccount) {
    DataFolder data;
    const struct {
        std::string name;
        std::string escaped;
    } names[] = {{"a&b", "a&amp;b"}, {"c+d", "c+d"}, {"50%", "50%"}, {"two words", "two words"}, {"x=y", "x=y"}};
    std::string file;
    for (const auto& n : names) file += "[USER=" + n.name + "]\r\nGroup=g-" + n.name + "\r\n";
    data.WriteAccounts(file);
    const std::string menu = data.Get("").out;
    const std::string marker = "?edit=";
    size_t at = 0;
    for (const auto& n : names) {
        at = menu.find(marker, at);
        ASSERT_NE(at, std::string::npos) << n.name;
        at += marker.size();
        const std::string query = "edit=" + menu.substr(at, menu.find('"', at) - at);
        const std::string page = data.Get(query).out;
        EXPECT_NE(page.find("<B>" + n.escaped + "</B>"), std::string::npos) << query;
        EXPECT_NE(page.find("value=\"g-" + n.escaped + "\""), std::string::npos) << query;
    }
}

TEST(AdminMenu, BlankNameStopsTheMenuWithAnErrorAfterTheEarlierLinks) {
    DataFolder data;
    data.WriteAccounts("[USER=bob]\r\n[USER=   \r\n[USER=carol]\r\n");
    EXPECT_EQ(data.Get("").out,
              kMenuTop + Crlf("<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=bob\">bob</a><BR>\n") +
                  ErrorPage(kStage, "Error: 5 - Invalid procedure call or argument"));
}

TEST(AdminMenu, MissingAccountFileEndsWithTheFileNotFoundPage) {
    DataFolder data;
    EXPECT_EQ(data.Get("").out, kMenuTop + ErrorPage(kStage, "Error: 53 - File not found"));
}

TEST(AdminMenu, LocationWithOrWithoutBackslashAndMissingConfiguration) {
    const struct {
        const char* configuration; // nullptr: no configuration file
        const char* accountFile;   // where the account file is looked for
    } cases[] = {
        {"[Morvane]\r\nLocation=D:\\ftp\r\n", "/d/ftp/morvane.ini"},
        {"[Morvane]\r\nLocation=D:\\ftp\\\r\n", "/d/ftp/morvane.ini"},
        {"[Morvane]\r\nLocation=\r\n", "/c/morvane.ini"},
        {"[Other]\r\nLocation=D:\\ftp\r\n", "/c/morvane.ini"},
        {nullptr, "/c/morvane.ini"},
    };
    for (const auto& c : cases) {
        DataFolder data;
        const std::string configuration = data.ProgramFolder() + "/morvaneWWW.ini";
        if (c.configuration) testing_support::WriteTextFile(configuration, c.configuration);
        else std::remove(configuration.c_str());
        testing_support::WriteTextFile(data.Root() + c.accountFile, "[USER=found]\r\n");
        EXPECT_EQ(data.Get("").out,
                  kMenuTop + Crlf("<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=found\">found</a><BR>\n"))
            << (c.configuration ? c.configuration : "(no configuration file)");
    }
}

TEST(AdminPages, AddFormIsTheEmptyFormOfEveryField) {
    DataFolder data;
    EXPECT_EQ(data.Get("view=add").out, PageHeader("Morvane WWW --- Add User") + Crlf(R"(<center><h1>Morvane WWW --- Add User</h1></center><HR>
<FORM METHOD="POST" ACTION="/cgi-bin/secure/MorvaneWWW.exe">
<PRE>
UserName:          <input type="text" name="UserName" size="50" value="" maxlength="75">
Password:          <input type="text" name="Password" size="50" value="" maxlength="75">
Enable:            <input type="text" name="Enable" size="50" value="" maxlength="75">
Group:             <input type="text" name="Group" size="50" value="" maxlength="75">
HomeDir:           <input type="text" name="HomeDir" size="50" value="" maxlength="75">
LoginMesFile:      <input type="text" name="LoginMesFile" size="50" value="" maxlength="75">
HideHidden:        <input type="text" name="HideHidden" size="50" value="" maxlength="75">
RelPaths:          <input type="text" name="RelPaths" size="50" value="" maxlength="75">
AlwaysAllowLogin:  <input type="text" name="AlwaysAllowLogin" size="50" value="" maxlength="75">
OneLoginPerIP:     <input type="text" name="OneLoginPerIP" size="50" value="" maxlength="75">
RatiosEnable:      <input type="text" name="RatiosEnable" size="50" value="" maxlength="75">
Ratios:            <input type="text" name="Ratios" size="50" value="" maxlength="75">
RatioUp:           <input type="text" name="RatioUp" size="50" value="" maxlength="75">
RatioDown:         <input type="text" name="RatioDown" size="50" value="" maxlength="75">
RatiosCredit:      <input type="text" name="RatiosCredit" size="50" value="" maxlength="75">
QuotaEnable:       <input type="text" name="QuotaEnable" size="50" value="" maxlength="75">
QuotaMaxCurrent:   <input type="text" name="QuotaMaxCurrent" size="50" value="" maxlength="75">
Access1:           <input type="text" name="Access1" size="50" value="" maxlength="75">
Access2:           <input type="text" name="Access2" size="50" value="" maxlength="75">
Access3:           <input type="text" name="Access3" size="50" value="" maxlength="75">
Access4:           <input type="text" name="Access4" size="50" value="" maxlength="75">
Access5:           <input type="text" name="Access5" size="50" value="" maxlength="75">
Access6:           <input type="text" name="Access6" size="50" value="" maxlength="75">
Access7:           <input type="text" name="Access7" size="50" value="" maxlength="75">
Access8:           <input type="text" name="Access8" size="50" value="" maxlength="75">
Access9:           <input type="text" name="Access9" size="50" value="" maxlength="75">
Access10:          <input type="text" name="Access10" size="50" value="" maxlength="75">
<P>
<center><INPUT TYPE="SUBMIT" VALUE="Add Account"</center>
</BODY></HTML>
)"));
}

TEST(AdminPages, EditFormShowsStoredValuesWholeWithDefaultsAndEscapes) {
    DataFolder data;
    const std::string longValue(300, 'h');
    data.WriteAccounts("[USER=other]\r\nGroup=wrong\r\n"
                       "[USER=bob smith]\r\n"
                       "Password=$y$secret\r\n"
                       "HomeDir=" + longValue + "\r\n"
                       "LoginMesFile=\r\n"               // empty, no default
                       "RelPaths=\r\n"                   // empty: the default
                       "AlwaysAllowLogin=YES\r\n"
                       "RatiosEnable = \"quoted\"\r\n"
                       "QuotaEnable=x<y&\"z\"\r\n"
                       "Access3=D:\\pub,RL\r\n");
    EXPECT_EQ(data.Get("edit=bob+smith").out, PageHeader("Morvane WWW") + Crlf(R"(<center><h1>Morvane WWW --- Edit User</h1></center><HR>
<FORM METHOD="POST" ACTION="/cgi-bin/secure/MorvaneWWW.exe">
<input type="hidden" name="UserName" size="50" value="bob smith" maxlength="75">
<PRE>
UserName:          <B>bob smith</B>
Password:          <input type="text" name="Password" size="50" value="" maxlength="75">
Enable:            <input type="text" name="Enable" size="50" value="YES" maxlength="75">
Group:             <input type="text" name="Group" size="50" value="" maxlength="75">
HomeDir:           <input type="text" name="HomeDir" size="50" value=")" + longValue + R"(" maxlength="75">
LoginMesFile:      <input type="text" name="LoginMesFile" size="50" value="" maxlength="75">
HideHidden:        <input type="text" name="HideHidden" size="50" value="NO" maxlength="75">
RelPaths:          <input type="text" name="RelPaths" size="50" value="NO" maxlength="75">
AlwaysAllowLogin:  <input type="text" name="AlwaysAllowLogin" size="50" value="YES" maxlength="75">
OneLoginPerIP:     <input type="text" name="OneLoginPerIP" size="50" value="NO" maxlength="75">
RatiosEnable:      <input type="text" name="RatiosEnable" size="50" value="quoted" maxlength="75">
Ratios:            <input type="text" name="Ratios" size="50" value="" maxlength="75">
RatioUp:           <input type="text" name="RatioUp" size="50" value="" maxlength="75">
RatioDown:         <input type="text" name="RatioDown" size="50" value="" maxlength="75">
RatiosCredit:      <input type="text" name="RatiosCredit" size="50" value="" maxlength="75">
QuotaEnable:       <input type="text" name="QuotaEnable" size="50" value="x&lt;y&amp;&quot;z&quot;" maxlength="75">
QuotaMaxCurrent:   <input type="text" name="QuotaMaxCurrent" size="50" value="" maxlength="75">
Access1:           <input type="text" name="Access1" size="50" value="" maxlength="75">
Access2:           <input type="text" name="Access2" size="50" value="" maxlength="75">
Access3:           <input type="text" name="Access3" size="50" value="D:\pub,RL" maxlength="75">
Access4:           <input type="text" name="Access4" size="50" value="" maxlength="75">
Access5:           <input type="text" name="Access5" size="50" value="" maxlength="75">
Access6:           <input type="text" name="Access6" size="50" value="" maxlength="75">
Access7:           <input type="text" name="Access7" size="50" value="" maxlength="75">
Access8:           <input type="text" name="Access8" size="50" value="" maxlength="75">
Access9:           <input type="text" name="Access9" size="50" value="" maxlength="75">
Access10:          <input type="text" name="Access10" size="50" value="" maxlength="75">
<P>
<center><INPUT TYPE="SUBMIT" VALUE="Update the Account"</center>
</BODY></HTML>
)"));
}

TEST(AdminPages, EditFormEscapesTheName) {
    DataFolder data;
    data.WriteAccounts("[USER=<b>&]\r\n");
    const std::string page = data.Get("edit=%3Cb%3E%26").out;
    EXPECT_NE(page.find(Crlf("<input type=\"hidden\" name=\"UserName\" size=\"50\" value=\"&lt;b&gt;&amp;\" "
                             "maxlength=\"75\">\n<PRE>\nUserName:          <B>&lt;b&gt;&amp;</B>\n")),
              std::string::npos)
        << page;
}

TEST(AdminPages, AccountWhoseNameBeginsOrEndsWithABlankIsNotOfferedForEditing) {
    // Such a section can only be made by hand; an update stores names
    // without those blanks, so its form would save into another account.
    DataFolder data;
    data.WriteAccounts("[USER=bob]\r\nGroup=real\r\n"
                       "[USER= bob]\r\nGroup=hand-made\r\n"
                       "[USER=bob\t]\r\nGroup=hand-made\r\n");
    const std::string refusal = PageHeader("Morvane WWW") + Crlf(
        "<center><h1>Morvane WWW --- Edit User</h1></center><HR>\n"
        "<FORM METHOD=\"POST\" ACTION=\"/cgi-bin/secure/MorvaneWWW.exe\">\n"
        "Sorry, an account whose name begins or ends with a blank cannot be edited here.<BR>\n"
        "</BODY></HTML>\n");
    for (const char* query : {"edit=+bob", "edit=bob+", "edit=bob%09", "edit=%1Abob", "edit=+"}) {
        EXPECT_EQ(data.Get(query).out, refusal) << query;
    }
    EXPECT_NE(data.Get("edit=bob").out.find("value=\"real\""), std::string::npos);
}

const std::string kSorry = PageHeader("Morvane WWW") + Crlf(
    "<center><h1>Morvane WWW --- Edit User</h1></center><HR>\n"
    "<FORM METHOD=\"POST\" ACTION=\"/cgi-bin/secure/MorvaneWWW.exe\">\n"
    "Sorry, that user does not exist.<BR>\n"
    "</BODY></HTML>\n");

TEST(AdminPages, EditFormOfAnAccountThatIsNotThereSaysSo) {
    DataFolder data;
    // "[USER=bob]  " is listed by the menu as bob but is no exact header line; the match is case-sensitive.
    data.WriteAccounts("[USER=bob]  \r\n[USER=Carol]\r\n");
    EXPECT_EQ(data.Get("edit=bob").out, kSorry);
    EXPECT_EQ(data.Get("edit=carol").out, kSorry);
    EXPECT_EQ(data.Get("edit=nobody").out, kSorry);
}

// The account is there when a line of the file, as CR, LF or CR LF end lines,
// is exactly its header, wherever the line stands in the file.
TEST(AdminPages, EditFormFindsAnExactHeaderLineWhereverItStands) {
    const std::string padding(256 * 1024 - 7, 'x'); // "[USER=bob]" then runs over a 256 KiB boundary
    struct Case {
        const char* what;
        std::string accounts;
        bool exists;
    };
    const Case cases[] = {
        {"first line", "[USER=bob]\r\nk=1\r\n", true},
        {"last line without a break", "k=1\r\n[USER=bob]", true},
        {"after a lone CR", "k=1\r[USER=bob]\rk=2", true},
        {"after a lone LF", "k=1\n[USER=bob]\nk=2", true},
        {"after a NUL", std::string("k=1\0[USER=bob]\r\n", 16), false},
        {"text before it", "x[USER=bob]\r\n", false},
        {"text after it", "[USER=bob]x\r\n[USER=bobby]\r\n", false},
        {"a longer name", "[USER=bob]]\r\n[USER=bo]\r\n", false},
        {"a match that is no line, then one that is", "x[USER=bob]\r\n[USER=bob]\r\n", true},
        {"across a block's end", padding + "\r\n[USER=bob]\r\n", true},
        {"cut off by a block's end", padding + "\r\n[USER=bob]x\r\n", false},
        {"the block's end just before it", std::string(256 * 1024 - 1, 'x') + "\n[USER=bob]", true},
    };
    for (const Case& c : cases) {
        DataFolder data;
        data.WriteAccounts(c.accounts);
        EXPECT_EQ(data.Get("edit=bob").out != kSorry, c.exists) << c.what;
    }
}

TEST(AdminPages, QueryStringsThatChooseNoPageOrAnotherOne) {
    DataFolder data;
    data.WriteAccounts("[USER=bob]\r\n");
    EXPECT_EQ(data.Get("view=ADD").out, "");
    EXPECT_EQ(data.Get("view=add&x=1").out, "");
    EXPECT_EQ(data.Get("x=1").out, "");
    EXPECT_NE(data.Get("edit=bob&view=add").out.find("<B>bob</B>"), std::string::npos);
    // "edit=" stores no field: the page header is written, then the table is found empty.
    EXPECT_EQ(data.Get("edit=").out,
              PageHeader("Morvane WWW") + ErrorPage("GetSmallField", "32757 Unknown form field"));
}

TEST(AdminPages, EditFormWithoutAccountFileFailsAfterItsHeadingLines) {
    DataFolder data;
    EXPECT_EQ(data.Get("edit=bob").out,
              PageHeader("Morvane WWW") +
                  Crlf("<center><h1>Morvane WWW --- Edit User</h1></center><HR>\n"
                       "<FORM METHOD=\"POST\" ACTION=\"/cgi-bin/secure/MorvaneWWW.exe\">\n") +
                  ErrorPage(kStage, "Error: 53 - File not found"));
}

} // namespace

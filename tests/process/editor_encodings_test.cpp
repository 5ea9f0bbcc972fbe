// Account and configuration files as Windows editors save them: UTF-16LE
// (byte-order mark FF FE) read through their converted text and never
// written; a UTF-8 byte-order mark kept in place.
#include "tests/process/admin_fixture.h"
#include "tests/support/file_names.h"
#include "tests/support/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using admin_testing::DataFolder;
using admin_testing::ErrorPage;
using admin_testing::kStage;

using testing_support::Utf16Le;

std::string MenuLink(const std::string& name) {
    // Builds the anchor the menu prints for one account, with the name used both as the edit query
    // and as the link text.
    return std::string("<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=").append(name).append("\">").append(name).append("</a>");
}

// Plain substring test, so a page only has to contain the part somewhere.
bool Holds(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

// Every name in the program's folder and the account folder, with the account
// folder's marked; the password exchange's lock file, which every update
// leaves for the next, left out.
std::string Listing(const DataFolder& data) {
    std::string listing;
    for (const std::string& name : testing_support::FileNames(data.ProgramFolder()))
        if (name != "exchange.lck") listing += name + "\n";
    // Names from the account folder get an "ftp/" prefix, so the same name in both folders still
    // gives two distinct lines and a new file in either folder changes the listing.
    for (const std::string& name : testing_support::FileNames(data.Root() + "/d/ftp")) listing += std::string("ftp/").append(name).append("\n");
    return listing;
}

// Holds a leading comment line, a letter outside ASCII and a CJK character, so the converted text
// keeps one character and loses the other; both sections follow the comment line.
const std::u16string kAccounts = u"; saved by Notepad\r\n[USER=bob]\r\nGroup=M\u00FCller\r\nHomeDir=D:\\\u4E2D\r\n"
                                 u"[USER=anne]\r\nEnable=YES\r\n";

// The same two accounts are written with three line-break styles, one of them without a final
// break, and each must read the same.
TEST(EditorEncodings, MenuAndEditFormOfAUtf16LeAccountFileShowItsAccounts) {
    struct Case {
        const char* name;
        std::u16string text;
    };
    const Case cases[] = {
        {"CR LF lines", kAccounts},
        {"LF lines, no last line break", u"[USER=bob]\nGroup=M\u00FCller\nHomeDir=D:\\\u4E2D\n[USER=anne]\nEnable=YES"},
        {"CR lines", u"[USER=bob]\rGroup=M\u00FCller\rHomeDir=D:\\\u4E2D\r[USER=anne]\rEnable=YES\r"},
    };
    for (const Case& c : cases) {
        DataFolder data;
        data.WriteAccounts(Utf16Le(c.text));
        const std::string menu = data.Get("").out;
        // Both links, in file order and each followed by "<BR>\r\n", show that each section was
        // found and that the comment line made no entry.
        EXPECT_TRUE(Holds(menu, MenuLink("bob") + "<BR>\r\n" + MenuLink("anne") + "<BR>\r\n")) << c.name << "\n" << menu;
        const std::string form = data.Get("edit=bob").out;
        EXPECT_TRUE(Holds(form, "name=\"Group\" size=\"50\" value=\"M\xFCller\"")) << c.name << "\n" << form;
        // The CJK character has no place in the single-byte code page the form is written in, so
        // it shows as a question mark.
        EXPECT_TRUE(Holds(form, "name=\"HomeDir\" size=\"50\" value=\"D:\\?\"")) << c.name << "\n" << form;
        EXPECT_TRUE(Holds(data.Get("edit=anne").out, "name=\"Enable\" size=\"50\" value=\"YES\"")) << c.name;
    }
}

TEST(EditorEncodings, AnUpdateOfAUtf16LeAccountFileEndsWithTheErrorPageAndChangesNothing) {
    // Without the extras the refusal is the bare error 75 page, with no file name or hint.
    const std::string refused = ErrorPage(kStage, "Error: 75 - Path/File access error");
    struct Case {
        const char* name;
        bool extras;
        std::string body;
    };
    const Case cases[] = {
        {"edit", false, "UserName=bob&Group=staff"},
        {"add", false, "UserName=carol&Group=staff"},
        {"edit with the extras", true, "UserName=bob&Group=staff"},
        {"add with the extras", true, "UserName=carol&Group=staff"},
    };
    for (const Case& c : cases) {
        DataFolder data;
        if (c.extras) data.EnableExtras();
        // The UTF-16LE bytes are kept so the file can be compared byte for byte after the post.
        const std::string before = Utf16Le(kAccounts);
        data.WriteAccounts(before);
        // Taken before the post, so any file the update leaves in either folder shows up as a
        // difference.
        const std::string listing = Listing(data);
        // With the extras on, the page names the file and what to check.
        const std::string explained = ErrorPage(
            kStage, "Error: 75 - Path/File access error: D:\\ftp\\morvane.ini. To find what is missing, run "
                    "&quot;morvane-accounts check&quot; as the web server's account: it tests each thing the program "
                    "needs and says what to do");
        EXPECT_EQ(data.Post(c.body).out, c.extras ? explained : refused) << c.name;
        EXPECT_EQ(data.Accounts(), before) << c.name;
        // Equal listings mean the refused update left no temporary copy, backup or audit record
        // behind.
        EXPECT_EQ(Listing(data), listing) << c.name << ": no temporary, backup or record left";
    }
}

TEST(EditorEncodings, TheLocationOfAUtf16LeConfigurationFileIsFound) {
    DataFolder data;
    // The configuration file is UTF-16LE and puts spaces around "=", and the menu can only list
    // bob if its location was read through that.
    testing_support::WriteTextFile(data.ProgramFolder() + "/morvaneWWW.ini",
                                   Utf16Le(u"; x\r\n[Morvane]\r\nLocation = D:\\ftp\r\n"));
    data.WriteAccounts("[USER=bob]\r\n");
    EXPECT_TRUE(Holds(data.Get("").out, MenuLink("bob")));
}

TEST(EditorEncodings, AUtf8MarkedAccountFileListsItsFirstAccountAndKeepsTheMarkOnUpdate) {
    DataFolder data;
    // The three bytes before the first section are the UTF-8 byte-order mark; bob must still be
    // listed, so the mark is not read as part of his section line.
    data.WriteAccounts("\xEF\xBB\xBF[USER=bob]\r\nGroup=old\r\n[USER=anne]\r\n");
    const std::string menu = data.Get("").out;
    EXPECT_TRUE(Holds(menu, MenuLink("bob") + "<BR>\r\n" + MenuLink("anne") + "<BR>\r\n")) << menu;
    EXPECT_TRUE(Holds(data.Get("edit=bob").out, "name=\"Group\" size=\"50\" value=\"old\""));
    data.Post("UserName=bob&Group=staff");
    // After the update the mark is still first and Group is replaced inside bob's section.
    EXPECT_TRUE(data.Accounts().starts_with("\xEF\xBB\xBF[USER=bob]\r\nGroup=staff\r\n")) << data.Accounts();
    // The rest of the file, anne's section, comes back unchanged.
    EXPECT_TRUE(data.Accounts().ends_with("\r\n[USER=anne]\r\n")) << data.Accounts();
}

} // namespace

#include "platform/profile.h"
#include "profile_fixture.h"

#include <filesystem>
#include <string>

namespace {

struct ReadCase {
    const char* what;
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
};

class ProfileRead : public ProfileFileTest {};

std::string Read(const std::string& section, const std::string& key, const std::string& file, int32_t size = 128) {
    return platform::GetPrivateProfileStringA(section, key, "<default>", size, file);
}

TEST_F(ProfileRead, FollowsTheReadingRules) {
    using namespace std::string_literals;
    const ReadCase cases[] = {
        // Bytes as they are, byte-order mark skipped.
        {"high bytes", "[s]\r\nk=caf\xE9\xFF\x80\r\n", "s", "k", "caf\xE9\xFF\x80"},
        {"byte-order mark", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", "v"},
        {"byte-order mark before a nameless key", "\xEF\xBB\xBFk=top\r\n", "", "k", "top"},
        // Line ends.
        {"lone LF", "[s]\nk=v\nj=w\n", "s", "j", "w"},
        {"lone CR", "[s]\rk=v\rj=w\r", "s", "j", "w"},
        {"mixed ends", "[s]\r\na=1\rb=2\nc=3", "s", "c", "3"},
        {"last line without a break", "[s]\r\nk=v", "s", "k", "v"},
        {"NUL ends the useful part", "[s]\r\nk=v\0junk\r\n"s, "s", "k", "v"},
        {"NUL before the =", "[s]\r\nk\0=v\r\n"s, "s", "k", "<default>"},
        {"NUL inside a header", "[s\0]\r\nk=v\r\n[t]x\0]\r\nj=w\r\n"s, "t", "j", "w"},
        // Blanks.
        {"blanks at both ends", "[s]\r\n \t\v\f\x1Ak = v \t\x1A\r\n", "s", "k", "v"},
        {"blanks inside kept", "[s]\r\nk=a \t b\r\n", "s", "k", "a \t b"},
        {"blank lines ignored", "[s]\r\n\r\n  \r\nk=v\r\n", "s", "k", "v"},
        // Headers.
        {"blanks inside the brackets", "[ USER=bob ]\r\nk=1\r\n", "USER=bob", "k", "1"},
        {"comment after the header", "[USER=bob] ;note\r\nk=2\r\n", "USER=bob", "k", "2"},
        {"text after the header", "[USER=bob]x\r\nk=3\r\n", "USER=bob", "k", "3"},
        {"last ] ends the name", "[a]b]\r\nk=4\r\n", "a]b", "k", "4"},
        {"indented header", "  \t[s]\r\nk=5\r\n", "s", "k", "5"},
        {"[ without ] is a line of the section above", "[s]\r\n[abc\r\nk=6\r\n", "s", "k", "6"},
        {"[ without ] is a key line", "[s]\r\n[abc=7\r\n", "s", "[abc", "7"},
        {"[ inside a value opens nothing", "[s]\r\nk=[t]\r\nj=8\r\n", "s", "j", "8"},
        // Comments.
        {"; starts a comment", "[s]\r\n;k=1\r\n", "s", ";k", "<default>"},
        {"indented comment", "[s]\r\n  ;k=1\r\n", "s", "k", "<default>"},
        {"# starts no comment", "[s]\r\n#h=1\r\n", "s", "#h", "1"},
        // Key lines.
        {"blanks around =", "[s]\r\nk = v\r\n", "s", "k", "v"},
        {"first = splits", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        {"no = gives the default", "[s]\r\nk\r\n", "s", "k", "<default>"},
        {"empty value is empty", "[s]\r\nk=\r\n", "s", "k", ""},
        {"value of blanks is empty", "[s]\r\nk=  \t\r\n", "s", "k", ""},
        {"empty key", "[s]\r\n=v\r\n", "s", "", "v"},
        // The nameless section.
        {"lines above the first header", "k=top\r\n[s]\r\nk=in\r\n", "", "k", "top"},
        {"nameless section is not a named one", "k=top\r\n[s]\r\n", "s", "k", "<default>"},
        {"a section's keys are its own", "[s]\r\nk=1\r\n[t]\r\nj=2\r\n", "s", "j", "<default>"},
        // Case and stripping of the requested names.
        {"ASCII case ignored", "[USER=Bob]\r\nPassWord=x\r\n", "user=BOB", "PASSWORD", "x"},
        {"only ASCII case", "[\xC4]\r\nk=x\r\n", "\xE4", "k", "<default>"},
        {"requested names stripped", "[s]\r\nk=v\r\n", " \ts ", " k\t", "v"},
        // Duplicates.
        {"first key of a name", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        {"first section of a name", "[s]\r\nk=1\r\n[S]\r\nk=2\r\nj=3\r\n", "s", "j", "<default>"},
        // Quotes.
        {"double quotes removed", "[s]\r\nk=\"quoted\"\r\n", "s", "k", "quoted"},
        {"single quotes removed", "[s]\r\nk='q'\r\n", "s", "k", "q"},
        {"only the outer pair", "[s]\r\nk=\"a\"b\"\r\n", "s", "k", "a\"b"},
        {"unmatched quotes kept", "[s]\r\nk=\"a'\r\n", "s", "k", "\"a'"},
        {"a lone quote kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        {"a pair of quotes is empty", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
        {"quotes inside blanks", "[s]\r\nk = \"a \" \r\n", "s", "k", "a "},
        {"no comment after a value", "[s]\r\nk=v ;x\r\n", "s", "k", "v ;x"},
        // Missing pieces.
        {"missing section", "[s]\r\nk=v\r\n", "t", "k", "<default>"},
        {"missing key", "[s]\r\nk=v\r\n", "s", "j", "<default>"},
        {"empty file", "", "s", "k", "<default>"},
    };
    int number = 0;
    for (const ReadCase& c : cases) {
        // A file of its own for each case: the cache keys on the file's identity.
        const std::string name = "case" + std::to_string(++number) + ".ini";
        Put(Disk(name), c.file);
        EXPECT_EQ(Read(c.section, c.key, "c:\\ftp\\" + name), c.expected) << c.what;
    }
}

TEST_F(ProfileRead, MissingFileOrFolderGivesTheDefaultAndCreatesNothing) {
    EXPECT_EQ(Read("s", "k", kFile), "<default>");
    EXPECT_EQ(Read("s", "k", "c:\\nofolder\\morvane.ini"), "<default>");
    EXPECT_EQ(FolderListing(), "");
    EXPECT_FALSE(std::filesystem::exists(root_ / "c" / "nofolder"));
}

TEST_F(ProfileRead, AFolderInPlaceOfTheFileGivesTheDefault) {
    std::filesystem::create_directory(Disk());
    EXPECT_EQ(Read("s", "k", kFile), "<default>");
}

TEST_F(ProfileRead, FileNameMatchesWithoutRegardToCase) {
    Put(Disk("MORVANE.INI"), "[s]\r\nk=v\r\n");
    EXPECT_EQ(Read("s", "k", "C:\\FTP\\morvane.ini"), "v");
}

TEST_F(ProfileRead, BufferSizeCapsTheValue) {
    const std::string value(300, 'x');
    Put(Disk(), "[s]\r\nk=" + value + "\r\nshort=abc\r\n");
    const struct {
        int32_t size;
        size_t length;
    } cases[] = {{128, 127}, {301, 300}, {1000, 300}, {2, 1}, {1, 0}, {0, 0}, {-5, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::GetPrivateProfileStringA("s", "k", "", c.size, kFile), value.substr(0, c.length)) << c.size;
    }
    EXPECT_EQ(platform::GetPrivateProfileStringA("s", "short", "", 4, kFile), "abc");
    EXPECT_EQ(platform::GetPrivateProfileStringA("s", "short", "", 3, kFile), "ab");
    // The default is cut the same way.
    EXPECT_EQ(platform::GetPrivateProfileStringA("s", "none", "defaults", 4, kFile), "def");
}

TEST_F(ProfileRead, FindsEverySectionOfAManySectionFile) {
    std::string file = "top=0\n";
    for (int user = 0; user < 3000; ++user) file += "[USER=u" + std::to_string(user) + "]\nk=" + std::to_string(user) + "\n";
    file += "[user=U17]\nk=late\nj=late\n[]\nk=bracketed\n";
    Put(Disk(), file);
    for (int user = 0; user < 3000; user += 7)
        EXPECT_EQ(Read("USER=u" + std::to_string(user), "k", kFile), std::to_string(user)) << user;
    EXPECT_EQ(Read("User=U17", "k", kFile), "17");
    EXPECT_EQ(Read("USER=u17", "j", kFile), "<default>") << "a later section of the same name is invisible";
    EXPECT_EQ(Read("", "k", kFile), "<default>") << "[] is a later section named like the nameless one";
    EXPECT_EQ(Read("", "top", kFile), "0");
    EXPECT_EQ(Read("USER=u3000", "k", kFile), "<default>");
}

} // namespace

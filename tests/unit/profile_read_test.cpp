#include "profile/profile.h"
#include "profile_cases.h"
#include "profile_fixture.h"

#include <filesystem>
#include <string>

namespace {

class ProfileRead : public ProfileFileTest {};

std::string Read(const std::string& section, const std::string& key, const std::string& file, int32_t size = 128) {
    return profile::GetPrivateProfileStringA(section, key, "<default>", size, file);
}

TEST_F(ProfileRead, FollowsTheReadingRules) {
    int number = 0;
    for (const profile_cases::ReadCase& c : profile_cases::ReadCases()) {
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
        EXPECT_EQ(profile::GetPrivateProfileStringA("s", "k", "", c.size, kFile), value.substr(0, c.length)) << c.size;
    }
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "short", "", 4, kFile), "abc");
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "short", "", 3, kFile), "ab");
    // The default is cut the same way.
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "none", "defaults", 4, kFile), "def");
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

// Profile files saved as UTF-16LE: their text converted to the ANSI code page
// and read by the usual rules; every write to one refused, the file untouched.
#include "profile/profile.h"
#include "profile/encoding.h"
#include "profile/testing.h"
#include "tests/support/utf16.h"
#include "tests/unit/profile_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {



using testing_support::Utf16Le;

// What each system makes of characters the code page cannot hold is its own
// (tests/unit/code_page_test.cpp holds Linux's).
TEST(ProfileEncoding, Utf16LeTextBecomesTheAnsiCodePage) {
    struct Case {
        const char* name;
        std::string file;
        std::string readable;
    };
    const Case cases[] = {
        {"ASCII", Utf16Le(u"[s]\r\nk=v\r\n"), "[s]\r\nk=v\r\n"},
        {"Latin-1 letters", Utf16Le(u"Name=M\u00FCller \u00C9t\u00E9\u00FF"), "Name=M\xFCller \xC9t\xE9\xFF"},
        {"code page's own letters above 0x7F", Utf16Le(u"\u20AC\u0152\u2019"), "\x80\x8C\x92"},
        {"odd byte count: the last byte left out", Utf16Le(u"k=v") + "x", "k=v"},
        {"only the mark", "\xFF\xFE", ""},
        {"mark and one byte", "\xFF\xFE" "a", ""},
        {"NUL kept (it ends its line's useful part)", Utf16Le(std::u16string(u"a\0b", 3)), std::string("a\0b", 3)},
        {"UTF-8 mark: bytes as they are", "\xEF\xBB\xBF[s]\r\n\xFC", "\xEF\xBB\xBF[s]\r\n\xFC"},
        {"no mark: bytes as they are", "[s]\r\n\xFF\xFE", "[s]\r\n\xFF\xFE"},
        {"big-endian mark is no UTF-16LE mark", std::string("\xFE\xFF\x00[", 4), std::string("\xFE\xFF\x00[", 4)},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(profile::Readable(c.file), c.readable) << c.name;
}

class Utf16LeProfileTest : public ProfileFileTest {
protected:
    void SetUp() override {
        ProfileFileTest::SetUp();
        profile::testing::ForgetCache();
    }
    void TearDown() override {
        profile::testing::ForgetCache();
        ProfileFileTest::TearDown();
    }
};

TEST_F(Utf16LeProfileTest, EveryReadSeesTheConvertedText) {
    Put(Disk(), Utf16Le(u"; saved by Notepad\r\n[USER=bob]\r\nGroup = M\u00FCller\r\nHomeDir=\"D:\\\u4E2D\"\r\n"
                        u"[USER=anne]\nEnable=YES"));
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=bob", "Group", "", 100, kFile), "M\xFCller");
    EXPECT_EQ(profile::GetPrivateProfileStringA("user=BOB", "HomeDir", "", 100, kFile), "D:\\?");
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=anne", "Enable", "dflt", 100, kFile), "YES");
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=anne", "Group", "dflt", 100, kFile), "dflt");

    const std::optional<profile::ProfileSectionCopy> copy = profile::GetProfileSection("USER=anne", kFile);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->name, "USER=anne");
    EXPECT_EQ(copy->text, "[USER=anne]\nEnable=YES");

    // Read in blocks, and from the parsed copy once there is one.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) profile::testing::ForgetCache();
        std::string names;
        const profile::SectionNames listed = profile::GetProfileSectionNames(kFile);
        for (size_t n = 0; n < listed.Size(); ++n) names += std::string(listed[n]) + "\n";
        EXPECT_EQ(names, "USER=bob\nUSER=anne\n") << "pass " << pass;
        (void)profile::GetPrivateProfileStringA("USER=bob", "Group", "", 100, kFile);
    }
}

TEST_F(Utf16LeProfileTest, EveryWriteIsRefusedAndLeavesTheFileAsItWas) {
    const std::string before = Utf16Le(u"[USER=bob]\r\nGroup=old\r\n");
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"write of keys", [] { profile::WriteProfileKeys("USER=carol", {{"Group", "c"}}, kFile); }},
        {"section removal", [] { profile::DeleteProfileSection("USER=bob", kFile); }},
        {"edit", [] {
             profile::EditProfile(kFile, "USER=bob", [](const profile::Document*) {
                 return std::optional<profile::ProfileEdit>(profile::ProfileEdit{"USER=bob", {{"Enable", "NO"}}, false});
             });
         }},
    };
    Put(Disk(), before);
    const std::string listing = FolderListing();
    for (const Case& c : cases) {
        EXPECT_EQ(FailureOf(c.write).number, platform::ERR_PATH_FILE_ACCESS) << c.name;
        EXPECT_EQ(Get(Disk()), before) << c.name;
        EXPECT_EQ(FolderListing(), listing) << c.name << ": nothing made beside the file";
    }
    EXPECT_FALSE(profile::WritePrivateProfileStringA("USER=bob", "Group", "new", kFile));
    EXPECT_EQ(Get(Disk()), before);
    EXPECT_EQ(FolderListing(), listing);
}

} // namespace

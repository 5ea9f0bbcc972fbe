#include "platform/errors.h"
#include "profile/profile.h"
#include "platform/linux/file_versions_testing.h"
#include "profile_cases.h"
#include "profile_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using profile::ProfileKeys;

class ProfileWrite : public ProfileFileTest {};

TEST_F(ProfileWrite, ChangesOnlyWhatItMustAndPlacesNewLines) {
    int number = 0;
    for (const profile_cases::WriteCase& c : profile_cases::WriteCases()) {
        const std::string name = "case" + std::to_string(++number) + ".ini";
        if (c.before != "<none>") Put(Disk(name), c.before);
        ASSERT_NO_THROW(profile::WriteProfileKeys(c.section, c.keys, "c:\\ftp\\" + name)) << c.what;
        EXPECT_EQ(Get(Disk(name)), c.after) << c.what;
    }
}

TEST_F(ProfileWrite, SingleWritesReadBackAsWritten) {
    const struct {
        const char* key;
        const char* value;
        const char* readBack;
    } cases[] = {
        {"Password", "abc$1$xyz", "abc$1$xyz"}, {"Enable", "  YES", "YES"}, {"Group", "", ""},
        {"HomeDir", "c:\\ftp\\bob\\", "c:\\ftp\\bob\\"}, {"Access1", "c:\\ftp\\*=RWLD ", "c:\\ftp\\*=RWLD"},
        {"Ratios", "a ; b # c [d]", "a ; b # c [d]"}, {"Access2", "\xE9t\xE9", "\xE9t\xE9"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(profile::WritePrivateProfileStringA("USER=bob", c.key, c.value, kFile)) << c.key;
    }
    for (const auto& c : cases) {
        EXPECT_EQ(profile::GetPrivateProfileStringA("USER=bob", c.key, "<default>", 128, kFile), c.readBack) << c.key;
    }
}

TEST_F(ProfileWrite, AWriteThatChangesNothingLeavesTheFileUntouched) {
    Put(Disk(), "[s]\r\nk = v \r\nq=\"x\"\r\n");
    struct stat before {};
    ASSERT_EQ(::stat(Disk().c_str(), &before), 0);
    EXPECT_TRUE(profile::WritePrivateProfileStringA("S", "K", "v", kFile));
    EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "k", "  v ", kFile));
    profile::WriteProfileKeys("s", {{"k", "v"}, {"q", "\"x\""}}, kFile);
    struct stat after {};
    ASSERT_EQ(::stat(Disk().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Get(Disk()), "[s]\r\nk = v \r\nq=\"x\"\r\n");
    // Same value once read, but not the same stored value: written.
    EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "q", "x", kFile));
    EXPECT_EQ(Get(Disk()), "[s]\r\nk = v \r\nq=x\r\n");
}

TEST_F(ProfileWrite, ReplacementKeepsTheModeAndLeavesOnlyTheLockBehind) {
    Put(Disk(), "[s]\r\nk=1\r\n");
    ASSERT_EQ(::chmod(Disk().c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(Disk().c_str(), &before), 0);
    EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "k", "2", kFile));
    struct stat after {};
    ASSERT_EQ(::stat(Disk().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(FolderListing(), "morvane.ini\nmorvane.ini.lock\n");
}

TEST_F(ProfileWrite, ClearsTheTemporaryFilesOfKilledWritersAndNothingElse) {
    Put(Disk(), "[s]\r\nk=1\r\n");
    // What writers killed between creating and renaming their temporary file leave.
    for (const char* left : {"morvane.ini.4242.1.tmp", "morvane.ini.7.13.tmp"}) Put(Disk(left), "[s]\r\nk=");
    // Names that only look alike belong to someone else.
    const std::string others[] = {"morvane.ini.tmp",     "morvane.ini.1.tmp",    "morvane.ini.1.2.3.tmp",
                                  "morvane.ini.x.2.tmp", "morvane.ini.1.2.tmpx", "morvane.ini..2.tmp",
                                  "other.ini.1.2.tmp",   "xmorvane.ini.1.2.tmp"};
    for (const std::string& other : others) Put(Disk(other), "keep");
    EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "k", "2", kFile));
    EXPECT_EQ(Get(Disk()), "[s]\r\nk=2\r\n");
    std::vector<std::string> kept(std::begin(others), std::end(others));
    kept.insert(kept.end(), {"morvane.ini", "morvane.ini.lock"});
    std::sort(kept.begin(), kept.end());
    std::string expected;
    for (const std::string& name : kept) expected += name + "\n";
    EXPECT_EQ(FolderListing(), expected);
}

TEST_F(ProfileWrite, ANewFileGetsTheUsualModeAndCrLf) {
    const mode_t mask = ::umask(022);
    EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "k", "v", kFile));
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(Disk().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(Get(Disk()), "[s]\r\nk=v\r\n");
}

TEST_F(ProfileWrite, WritesThroughALinkOnlyToAFileInTheSameFolder) {
    Put(Disk("real.ini"), "[s]\r\nk=1\r\n");
    std::filesystem::create_symlink(Disk("real.ini"), Disk());
    EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "k", "2", kFile));
    EXPECT_TRUE(std::filesystem::is_symlink(Disk()));
    EXPECT_EQ(Get(Disk("real.ini")), "[s]\r\nk=2\r\n");

    // Planted by whoever may write the folder: a link to a file the program
    // may write elsewhere (its own log, say) is never written through.
    std::filesystem::create_directories(root_ / "c" / "morvanewww");
    const std::filesystem::path elsewhere = root_ / "c" / "morvanewww" / "audit.log";
    Put(elsewhere, "a line\r\n");
    std::filesystem::remove(Disk());
    std::filesystem::create_symlink(elsewhere, Disk());
    const platform::Failure refused = FailureOf([] { profile::WriteProfileKeys("s", {{"k", "3"}}, kFile); });
    EXPECT_EQ(refused.number, platform::ERR_PATH_FILE_ACCESS);
    EXPECT_EQ(refused.description, std::string(kFile) + " is a link to " + std::filesystem::canonical(elsewhere).string() +
                                       ", a file outside its folder; nothing was written to it");
    EXPECT_FALSE(profile::WritePrivateProfileStringA("s", "k", "3", kFile));
    EXPECT_EQ(FailureOf([] { profile::DeleteProfileSection("s", kFile); }).number, platform::ERR_PATH_FILE_ACCESS);
    EXPECT_EQ(Get(elsewhere), "a line\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(Disk()));

    // A link to nothing is replaced by the file, as a missing file is made.
    std::filesystem::remove(Disk());
    std::filesystem::create_symlink(root_ / "c" / "morvanewww" / "gone.ini", Disk());
    EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "k", "4", kFile));
    EXPECT_FALSE(std::filesystem::is_symlink(Disk()));
    EXPECT_EQ(Get(Disk()), "[s]\r\nk=4\r\n");
    EXPECT_FALSE(std::filesystem::exists(root_ / "c" / "morvanewww" / "gone.ini"));
}

TEST_F(ProfileWrite, RefusesWhatWouldChangeTheFilesStructure) {
    const struct {
        const char* what;
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {
        {"CR in the value", "s", "k", "a\rb"},
        {"LF in the value", "s", "k", "a\nb=c"},
        {"NUL in the value", "s", "k", "a\0b"s},
        {"LF in the section", "s\n[t", "k", "v"},
        {"CR in the key", "s", "k\r", "v"},
        {"NUL in the key", "s", "k\0x"s, "v"},
        {"NUL in the section", "s\0"s, "k", "v"},
        {"] in the section", "USER=a]b", "k", "v"},
        {"] at the end of the section", "USER=a] ", "k", "v"},
        {"= in the key", "s", "a=b", "v"},
        {"key starting with [", "s", "[k]", "v"},
        {"key starting with ;", "s", ";k", "v"},
        {"key starting with ; after blanks", "s", " \t;k", "v"},
    };
    const std::string before = "[s]\r\nk=1\r\n";
    for (const auto& c : cases) {
        Put(Disk(), before);
        EXPECT_FALSE(profile::WritePrivateProfileStringA(c.section, c.key, c.value, kFile)) << c.what;
        try {
            profile::WriteProfileKeys(c.section, {{"ok", "1"}, {c.key, c.value}}, kFile);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.number, platform::ERR_INVALID_ARGUMENT) << c.what;
        }
        EXPECT_EQ(Get(Disk()), before) << c.what;
        // Refused before anything is touched: no file, no lock file.
        EXPECT_FALSE(profile::WritePrivateProfileStringA(c.section, c.key, c.value, "c:\\ftp\\new.ini")) << c.what;
        EXPECT_EQ(FolderListing(), "morvane.ini\n") << c.what;
    }
}

TEST_F(ProfileWrite, AMissingFolderMakesTheWriteFail) {
    EXPECT_FALSE(profile::WritePrivateProfileStringA("s", "k", "v", "c:\\nofolder\\morvane.ini"));
    EXPECT_EQ(FailureOf([] { profile::WriteProfileKeys("s", {{"k", "v"}}, "c:\\nofolder\\morvane.ini"); }).number,
              platform::ERR_PATH_NOT_FOUND);
    // A folder that is a file: no root privilege gets past that.
    Put(Disk("plain"), "x");
    EXPECT_EQ(FailureOf([] { profile::WriteProfileKeys("s", {{"k", "v"}}, "c:\\ftp\\plain\\morvane.ini"); }).number,
              platform::ERR_PATH_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(root_ / "c" / "nofolder"));
}

TEST_F(ProfileWrite, AFolderOrPipeInPlaceOfTheFileMakesTheWriteFailAtOnce) {
    std::filesystem::create_directory(Disk());
    EXPECT_FALSE(profile::WritePrivateProfileStringA("s", "k", "v", kFile));
    EXPECT_TRUE(std::filesystem::is_directory(Disk()));
    ASSERT_EQ(::mkfifo(Disk("pipe.ini").c_str(), 0600), 0);
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "k", "d", 128, "c:\\ftp\\pipe.ini"), "d");
    EXPECT_FALSE(profile::WritePrivateProfileStringA("s", "k", "v", "c:\\ftp\\pipe.ini"));
    EXPECT_TRUE(std::filesystem::is_fifo(Disk("pipe.ini")));
}

TEST_F(ProfileWrite, AReadOnlyFolderMakesTheWriteFail) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; the injected failures cover it";
    Put(Disk(), "[s]\r\nk=1\r\n");
    ASSERT_EQ(::chmod((root_ / "c" / "ftp").c_str(), 0555), 0);
    EXPECT_EQ(FailureOf([this] { profile::WriteProfileKeys("s", {{"k", "2"}}, kFile); }).number,
              platform::ERR_PERMISSION_DENIED);
    ::chmod((root_ / "c" / "ftp").c_str(), 0755);
    EXPECT_EQ(Get(Disk()), "[s]\r\nk=1\r\n");
}

TEST_F(ProfileWrite, AFailingStepLeavesTheOriginalAndNoTemporaryFile) {
    using platform::file_versions_testing::WriteStep;
    const struct {
        const char* what;
        WriteStep step;
        int errnoValue;
        int32_t expected;
    } cases[] = {
        {"read-only file system", WriteStep::CreateTemporary, EROFS, platform::ERR_PERMISSION_DENIED},
        {"folder not writable", WriteStep::CreateTemporary, EACCES, platform::ERR_PERMISSION_DENIED},
        {"disk full while writing", WriteStep::Write, ENOSPC, platform::ERR_DISK_FULL},
        {"quota while writing", WriteStep::Write, EDQUOT, platform::ERR_DISK_FULL},
        {"device error on sync", WriteStep::Sync, EIO, platform::ERR_DEVICE_IO},
        {"disk full on sync", WriteStep::Sync, ENOSPC, platform::ERR_DISK_FULL},
        {"rename refused", WriteStep::Rename, EPERM, platform::ERR_PERMISSION_DENIED},
    };
    const std::string before = "[s]\r\nk=1\r\n";
    for (const auto& c : cases) {
        Put(Disk(), before);
        platform::file_versions_testing::FailNextWriteAt(c.step, c.errnoValue);
        EXPECT_EQ(FailureOf([this] { profile::WriteProfileKeys("s", {{"k", "2"}, {"n", "3"}}, kFile); }).number,
                  c.expected)
            << c.what;
        EXPECT_EQ(Get(Disk()), before) << c.what;
        EXPECT_EQ(FolderListing(), "morvane.ini\nmorvane.ini.lock\n") << c.what;

        platform::file_versions_testing::FailNextWriteAt(c.step, c.errnoValue);
        EXPECT_FALSE(profile::WritePrivateProfileStringA("s", "k", "2", kFile)) << c.what;
        EXPECT_EQ(Get(Disk()), before) << c.what;
        // The next write goes through.
        EXPECT_TRUE(profile::WritePrivateProfileStringA("s", "k", "2", kFile)) << c.what;
        EXPECT_EQ(Get(Disk()), "[s]\r\nk=2\r\n") << c.what;
    }
    // A failed creation of a new file leaves no file.
    std::filesystem::remove(Disk());
    platform::file_versions_testing::FailNextWriteAt(WriteStep::Write, ENOSPC);
    EXPECT_FALSE(profile::WritePrivateProfileStringA("s", "k", "2", kFile));
    EXPECT_EQ(FolderListing(), "morvane.ini.lock\n");
}

} // namespace

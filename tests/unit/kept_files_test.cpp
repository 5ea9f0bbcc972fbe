// The files that keep records: durable appends, second names for a file
// about to be replaced, renames that replace, folder listings.
#include "platform/errors.h"
#include "platform/kept_files.h"
#include "profile_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace {

class KeptFiles : public ProfileFileTest {
protected:
    static struct stat Info(const std::filesystem::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info;
    }
};

TEST_F(KeptFiles, AppendsGoAtTheEndOfAFileMadeForItsOwnerAndGroup) {
    const mode_t mask = ::umask(022);
    platform::AppendDurably("c:\\ftp\\log.txt", "one\r\n");
    platform::AppendDurably("C:\\FTP\\LOG.TXT", "two\r\n");
    ::umask(mask);
    EXPECT_EQ(Get(Disk("log.txt")), "one\r\ntwo\r\n");
    EXPECT_EQ(Info(Disk("log.txt")).st_mode & 07777, 0640u);
    std::filesystem::create_directory(Disk("folder"));
    EXPECT_NE(FailureOf([] { platform::AppendDurably("c:\\ftp\\folder", "x"); }).number, 0);
    EXPECT_EQ(FailureOf([] { platform::AppendDurably("c:\\nofolder\\log.txt", "x"); }).number, platform::ERR_PATH_NOT_FOUND);
}

TEST_F(KeptFiles, ASecondNameIsAHardLinkAndNeverReplacesAFile) {
    Put(Disk("a.ini"), "content");
    platform::LinkOrCopy("c:\\ftp\\a.ini", "c:\\ftp\\a.ini.1.bak");
    EXPECT_EQ(Info(Disk("a.ini.1.bak")).st_ino, Info(Disk("a.ini")).st_ino);
    Put(Disk("taken"), "keep");
    EXPECT_EQ(FailureOf([] { platform::LinkOrCopy("c:\\ftp\\a.ini", "c:\\ftp\\taken"); }).number, platform::ERR_FILE_EXISTS);
    EXPECT_EQ(Get(Disk("taken")), "keep");
    EXPECT_EQ(FailureOf([] { platform::LinkOrCopy("c:\\ftp\\none.ini", "c:\\ftp\\none.bak"); }).number,
              platform::ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(Disk("none.bak")));
    // Through a link to the file, the file itself gets the name.
    std::filesystem::create_symlink(Disk("a.ini"), Disk("link.ini"));
    platform::LinkOrCopy("c:\\ftp\\link.ini", "c:\\ftp\\link.bak");
    EXPECT_FALSE(std::filesystem::is_symlink(Disk("link.bak")));
    EXPECT_EQ(Info(Disk("link.bak")).st_ino, Info(Disk("a.ini")).st_ino);
}

TEST_F(KeptFiles, RenamesReplaceAndListingsNameWhatIsThere) {
    Put(Disk("log.1"), "older");
    Put(Disk("log"), "newer");
    platform::RenameReplacing("c:\\ftp\\log", "c:\\ftp\\log.1");
    EXPECT_EQ(Get(Disk("log.1")), "newer");
    EXPECT_FALSE(std::filesystem::exists(Disk("log")));
    EXPECT_EQ(FailureOf([] { platform::RenameReplacing("c:\\ftp\\log", "c:\\ftp\\log.2"); }).number, platform::ERR_FILE_NOT_FOUND);
    std::vector<std::string> names = platform::FolderNames("c:\\ftp");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>{"log.1"});
}

} // namespace

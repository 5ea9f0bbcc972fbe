// The files that keep records: durable appends, renames that replace, folder
// listings, and whose files are the program's own.
#include "platform/errors.h"
#include "platform/kept_files.h"
#include "profile_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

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

TEST_F(KeptFiles, OnlyTheProgramsOwnOrdinaryFilesAreOwnAndMadePrivate) {
    Put(Disk("own.bak"), "hashes");
    ::chmod(Disk("own.bak").c_str(), 0664);
    Put(Disk("target"), "not to be touched");
    ::chmod(Disk("target").c_str(), 0644);
    std::filesystem::create_symlink(Disk("target"), Disk("link.bak"));
    std::filesystem::create_directory(Disk("folder.bak"));

    const struct {
        const char* name;
        bool own;
    } cases[] = {{"own.bak", true}, {"link.bak", false}, {"folder.bak", false}, {"missing.bak", false}};
    for (const auto& c : cases) EXPECT_EQ(platform::IsOwnFile(std::string("c:\\ftp\\") + c.name), c.own) << c.name;

    for (const auto& c : cases) platform::MakePrivate(std::string("c:\\ftp\\") + c.name);
    EXPECT_EQ(Info(Disk("own.bak")).st_mode & 07777, 0600u);
    EXPECT_EQ(Info(Disk("target")).st_mode & 07777, 0644u) << "a link is not followed";
    ::chmod(Disk("own.bak").c_str(), 0400);
    platform::MakePrivate("c:\\ftp\\own.bak");
    EXPECT_EQ(Info(Disk("own.bak")).st_mode & 07777, 0400u) << "never widened";

    // Another account's file is not this program's to count, narrow or remove.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(Disk("target").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(platform::IsOwnFile("c:\\ftp\\target"));
        platform::MakePrivate("c:\\ftp\\target");
        EXPECT_EQ(Info(Disk("target")).st_mode & 07777, 0644u);
    }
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

// Section deletion and changes decided under a file's write lock: what they
// remove and keep byte for byte, what they refuse, and that a change whose
// last step before the replacement fails leaves the file as it was.
#include "platform/errors.h"
#include "profile/profile.h"
#include "profile/document.h"
#include "platform/linux/file_versions_testing.h"
#include "profile/testing.h"
#include "profile_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

using namespace std::string_literals;

class ProfileChange : public ProfileFileTest {
protected:
    ino_t Inode() const {
        struct stat info {};
        return ::stat(Disk().c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

TEST_F(ProfileChange, DeletionRemovesTheHeaderAndEveryLineUpToTheNextHeader) {
    const struct {
        const char* what;
        std::string before;
        std::string section;
        std::string after;
    } cases[] = {
        {"a middle section", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n; note\r\n\r\n[c]\r\nk=3\r\n", "b", "[a]\r\nk=1\r\n[c]\r\nk=3\r\n"},
        {"the first section, the part above it kept", "; head\r\nx=1\r\n\r\n[a]\r\nk=1\r\n[b]\r\n", "a",
         "; head\r\nx=1\r\n\r\n[b]\r\n"},
        {"the last section", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n", "b", "[a]\r\nk=1\r\n"},
        {"the last section, no final line break", "[a]\r\nk=1\r\n[b]\r\nk=2", "b", "[a]\r\nk=1\r\n"},
        {"the only section", "[a]\r\nk=1\r\n", "a", ""},
        {"after the byte-order mark", "\xEF\xBB\xBF[a]\r\nk=1\r\n[b]\r\n", "a", "\xEF\xBB\xBF[b]\r\n"},
        {"names stripped, case of A-Z ignored", "[a]\r\n[ USER=Bob ] ;x\r\nk=1\r\n[c]\r\n", " user=bob\t",
         "[a]\r\n[c]\r\n"},
        {"a header's own spacing and text after it", "[a]\r\n  [b]x\r\nk=1\r\n\t[c]\r\n", "b", "[a]\r\n\t[c]\r\n"},
        {"LF file", "[a]\nk=1\n[b]\nk=2\n[c]\n", "b", "[a]\nk=1\n[c]\n"},
        {"CR file", "[a]\rk=1\r[b]\rk=2\r[c]\r", "b", "[a]\rk=1\r[c]\r"},
        {"mixed line ends stay as they were", "[a]\r\nk=1\n[b]\rk=2\r\n[c]\n", "b", "[a]\r\nk=1\n[c]\n"},
        {"lines that only look like headers go with it", "[a]\r\n[b]\r\n[not a header\r\nk]=1\r\n[c]\r\n", "b",
         "[a]\r\n[c]\r\n"},
        {"a NUL in a line of it", "[a]\r\n[b]\r\nk=1\0[x]\r\n[c]\r\n"s, "b", "[a]\r\n[c]\r\n"},
        // Of two sections of one name the first goes: every read and write addresses it.
        {"the first of two of one name", "[b]\r\nk=1\r\n[a]\r\n[B]\r\nk=2\r\n", "b", "[a]\r\n[B]\r\nk=2\r\n"},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string name = std::string("case") + std::to_string(++number) + ".ini";
        Put(Disk(name), c.before);
        EXPECT_TRUE(profile::DeleteProfileSection(c.section, "c:\\ftp\\" + name)) << c.what;
        EXPECT_EQ(Get(Disk(name)), c.after) << c.what;
    }
}

TEST_F(ProfileChange, TheSectionOfTheSameNameAfterTheDeletedOneIsTheOneReadAndDeletedNext) {
    Put(Disk(), "[USER=bob]\r\nGroup=1\r\n[USER=x]\r\n[user=BOB]\r\nGroup=2\r\n");
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=bob", "Group", "", 128, kFile), "1");
    EXPECT_TRUE(profile::DeleteProfileSection("USER=bob", kFile));
    EXPECT_EQ(profile::GetPrivateProfileStringA("USER=bob", "Group", "", 128, kFile), "2");
    EXPECT_TRUE(profile::DeleteProfileSection("USER=bob", kFile));
    EXPECT_EQ(Get(Disk()), "[USER=x]\r\n");
    EXPECT_FALSE(profile::DeleteProfileSection("USER=bob", kFile));
}

TEST_F(ProfileChange, NothingToDeleteLeavesTheFileUntouchedAndMakesNone) {
    const std::string before = "a=1\r\n[s]\r\nk=1\r\n";
    Put(Disk(), before);
    const ino_t inode = Inode();
    for (const std::string section : {"t", "", "  ", "s2", "S2"})
        EXPECT_FALSE(profile::DeleteProfileSection(section, kFile)) << "[" << section << "]";
    EXPECT_EQ(Get(Disk()), before);
    EXPECT_EQ(Inode(), inode) << "not even rewritten";
    EXPECT_FALSE(profile::DeleteProfileSection("s", "c:\\ftp\\missing.ini"));
    EXPECT_FALSE(std::filesystem::exists(Disk("missing.ini")));
}

TEST_F(ProfileChange, ANameThatCouldNotBeAHeaderIsRefused) {
    const std::string before = "[s]\r\nk=1\r\n";
    Put(Disk(), before);
    for (const std::string& section : {"s]"s, "s\r\n[t"s, "s\0"s, "a]b"s})
        EXPECT_EQ(FailureOf([&] { profile::DeleteProfileSection(section, kFile); }).number, platform::ERR_INVALID_ARGUMENT)
            << section;
    EXPECT_EQ(Get(Disk()), before);
}

TEST_F(ProfileChange, AChangeIsPlannedFromTheFileAsItIsUnderTheLock) {
    Put(Disk(), "[s]\r\nk=1\r\n");
    // A read caches the file; a change must not plan from that copy.
    EXPECT_EQ(profile::GetPrivateProfileStringA("s", "k", "", 128, kFile), "1");
    Put(Disk(), "[s]\r\nk=2\r\n");
    std::string seen;
    int hooks = 0;
    const bool written = profile::EditProfile(
        kFile, "s",
        [&](const profile::Document* current) -> std::optional<profile::ProfileEdit> {
            const profile::Section* section = current->FindSection("s");
            seen = std::string(profile::SectionText(*current, *section));
            return profile::ProfileEdit{"s", {{"k", "3"}}, false};
        },
        [&](const profile::ProfileCommit& commit) {
            ++hooks;
            EXPECT_EQ(commit.current->Bytes(), "[s]\r\nk=2\r\n");
            EXPECT_EQ(Get(Disk()), "[s]\r\nk=2\r\n") << "the file is still the old one";
        });
    EXPECT_TRUE(written);
    EXPECT_EQ(seen, "[s]\r\nk=2\r\n");
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(Get(Disk()), "[s]\r\nk=3\r\n");
}

TEST_F(ProfileChange, NoChangeOrAChangeThatChangesNothingCallsNoHookAndWritesNothing) {
    Put(Disk(), "[s]\r\nk=1\r\n");
    const ino_t inode = Inode();
    int hooks = 0;
    const auto hook = [&](const profile::ProfileCommit&) { ++hooks; };
    EXPECT_FALSE(profile::EditProfile(kFile, "s", [](const profile::Document*) { return std::nullopt; }, hook));
    EXPECT_FALSE(profile::EditProfile(
        kFile, "s", [](const profile::Document*) { return profile::ProfileEdit{"s", {{"k", "1"}}, false}; }, hook));
    EXPECT_FALSE(profile::EditProfile(
        kFile, "t", [](const profile::Document*) { return profile::ProfileEdit{"t", {}, true}; }, hook));
    EXPECT_EQ(hooks, 0);
    EXPECT_EQ(Inode(), inode);
    // A missing file is planned from as none, and made.
    bool sawNone = false;
    EXPECT_TRUE(profile::EditProfile(
        "c:\\ftp\\new.ini", "s",
        [&](const profile::Document* current) {
            sawNone = current == nullptr;
            return profile::ProfileEdit{"s", {{"k", "v"}}, false};
        },
        [&](const profile::ProfileCommit& commit) {
            EXPECT_EQ(commit.current, nullptr);
            EXPECT_FALSE(commit.keepReplacedAs) << "no old version to keep";
        }));
    EXPECT_TRUE(sawNone);
    EXPECT_EQ(Get(Disk("new.ini")), "[s]\r\nk=v\r\n");
}

TEST_F(ProfileChange, AFailureBeforeTheReplacementLeavesTheFileAsItWasAndNoTemporaryFile) {
    const std::string before = "[s]\r\nk=1\r\n[t]\r\n";
    Put(Disk(), before);
    const auto deleteT = [](const profile::Document*) { return profile::ProfileEdit{"t", {}, true}; };
    // The caller's own last step fails (a log that cannot be written, say).
    EXPECT_EQ(FailureOf([&] {
                  profile::EditProfile(kFile, "t", deleteT, [](const profile::ProfileCommit&) {
                      throw platform::Failure(platform::ERR_DISK_FULL, "no room for the record");
                  });
              }).description,
              "no room for the record");
    EXPECT_EQ(Get(Disk()), before);
    EXPECT_EQ(FolderListing(), "morvane.ini\nmorvane.ini.lock\n");
    // The planner refuses.
    EXPECT_EQ(FailureOf([&] {
                  profile::EditProfile(kFile, "s", [](const profile::Document*) -> std::optional<profile::ProfileEdit> {
                      throw platform::Failure(platform::ERR_PERMISSION_DENIED);
                  });
              }).number,
              platform::ERR_PERMISSION_DENIED);
    // The file system fails at each step of a deletion.
    using platform::file_versions_testing::WriteStep;
    for (const WriteStep step : {WriteStep::CreateTemporary, WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
        platform::file_versions_testing::FailNextWriteAt(step, ENOSPC);
        EXPECT_EQ(FailureOf([&] { profile::DeleteProfileSection("t", kFile); }).number, platform::ERR_DISK_FULL);
        EXPECT_EQ(Get(Disk()), before);
        EXPECT_EQ(FolderListing(), "morvane.ini\nmorvane.ini.lock\n");
    }
    EXPECT_TRUE(profile::DeleteProfileSection("t", kFile));
    EXPECT_EQ(Get(Disk()), "[s]\r\nk=1\r\n");
}

// The version a change replaces, kept under a further name by the commit
// hook (a backup): the very file replaced, private to the program's account
// once the replacement is made, and gone again when the replacement is not.
TEST_F(ProfileChange, AVersionKeptByTheHookIsTheFileReplacedPrivateOnceReplacedAndGoneWhenNot) {
    using platform::file_versions_testing::WriteStep;
    // Small files are planned whole, large ones from their section alone: both keep alike.
    for (const size_t padding : {size_t{0}, size_t{2} << 20}) {
        SCOPED_TRACE(padding);
        const std::string before = "[s]\r\nk=1\r\n[pad]\r\n" + std::string(padding, ';') + "\r\n";
        std::filesystem::remove(Disk());
        Put(Disk(), before);
        ::chmod(Disk().c_str(), 0644);
        const ino_t replaced = Inode();
        const auto change = [](const profile::Document*) { return profile::ProfileEdit{"s", {{"k", "2"}}, false}; };
        const auto keep = [](const profile::ProfileCommit& commit) {
            ASSERT_TRUE(commit.keepReplacedAs);
            EXPECT_TRUE(commit.keepReplacedAs("kept.bak"));
            EXPECT_FALSE(commit.keepReplacedAs("kept.bak")) << "a name taken is never replaced";
        };

        // The replacement fails after the hook kept the version, or the hook
        // itself fails after keeping it: nothing of it stays.
        platform::file_versions_testing::FailNextWriteAt(WriteStep::Rename, EPERM);
        EXPECT_EQ(FailureOf([&] { profile::EditProfile(kFile, "s", change, keep); }).number, platform::ERR_PERMISSION_DENIED);
        EXPECT_EQ(FailureOf([&] {
                      profile::EditProfile(kFile, "s", change, [&](const profile::ProfileCommit& commit) {
                          keep(commit);
                          throw platform::Failure(platform::ERR_DISK_FULL);
                      });
                  }).number,
                  platform::ERR_DISK_FULL);
        EXPECT_EQ(Get(Disk()), before);
        EXPECT_EQ(FolderListing(), "morvane.ini\nmorvane.ini.lock\n");

        EXPECT_TRUE(profile::EditProfile(kFile, "s", change, keep));
        EXPECT_EQ(Get(Disk("kept.bak")), before);
        struct stat kept {};
        struct stat now {};
        ASSERT_EQ(::stat(Disk("kept.bak").c_str(), &kept), 0);
        ASSERT_EQ(::stat(Disk().c_str(), &now), 0);
        EXPECT_EQ(kept.st_ino, replaced) << "the program's own version is kept by a hard link, not copied";
        EXPECT_EQ(kept.st_mode & 07777, 0600u);
        EXPECT_EQ(now.st_mode & 07777, 0644u) << "the file keeps its mode";
        EXPECT_EQ(Get(Disk()).substr(0, 15), "[s]\r\nk=2\r\n[pad]");
        std::filesystem::remove(Disk("kept.bak"));

        // Another account's version cannot be narrowed by this one: it is copied, privately.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(Disk().c_str(), 65534, 65534), 0);
            const ino_t theirs = Inode();
            EXPECT_TRUE(profile::EditProfile(
                kFile, "s", [](const profile::Document*) { return profile::ProfileEdit{"s", {{"k", "3"}}, false}; },
                keep));
            ASSERT_EQ(::stat(Disk("kept.bak").c_str(), &kept), 0);
            EXPECT_NE(kept.st_ino, theirs);
            EXPECT_EQ(kept.st_uid, ::geteuid());
            EXPECT_EQ(kept.st_mode & 07777, 0600u);
            EXPECT_EQ(Get(Disk("kept.bak")).substr(0, 15), "[s]\r\nk=2\r\n[pad]");
            std::filesystem::remove(Disk("kept.bak"));
        }
    }
}

TEST_F(ProfileChange, ASectionIsCopiedAsItsBytesAndSectionsAreNamedOnceInFileOrder) {
    Put(Disk(), "top=1\r\n[b]\r\nk=1\r\n\r\n[ A ] ;x\r\nk=2\n[B]\r\n[c]");
    const std::optional<profile::ProfileSectionCopy> copy = profile::GetProfileSection("a", kFile);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->name, "A");
    EXPECT_EQ(copy->text, "[ A ] ;x\r\nk=2\n");
    EXPECT_EQ(profile::GetProfileSection("b", kFile)->text, "[b]\r\nk=1\r\n\r\n");
    EXPECT_EQ(profile::GetProfileSection("c", kFile)->text, "[c]");
    EXPECT_FALSE(profile::GetProfileSection("d", kFile).has_value());
    EXPECT_FALSE(profile::GetProfileSection("", kFile).has_value());
    EXPECT_FALSE(profile::GetProfileSection("a", "c:\\ftp\\missing.ini").has_value());

    // Read in blocks, and from the copy a read has parsed.
    for (const bool parsed : {false, true}) {
        if (parsed) profile::GetPrivateProfileStringA("a", "k", "", 128, kFile);
        else profile::testing::ForgetCache();
        const profile::SectionNames names = profile::GetProfileSectionNames(kFile);
        ASSERT_EQ(names.Size(), 3u) << parsed;
        EXPECT_EQ(names[0], "b");
        EXPECT_EQ(names[1], "A");
        EXPECT_EQ(names[2], "c");
    }
    EXPECT_EQ(FailureOf([] { profile::GetProfileSectionNames("c:\\ftp\\missing.ini"); }).number, platform::ERR_FILE_NOT_FOUND);
}

} // namespace

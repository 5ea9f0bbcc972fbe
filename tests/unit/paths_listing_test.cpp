// MapPath keeps the listing of the folder it searched last: it must still see
// every change, whether this process made it or another one did.
#include "platform/errors.h"
#include "platform/file_slots.h"
#include "platform/file_system.h"
#include "platform/linux/drive_paths.h"
#include "tests/support/process_runner.h"
#include "tests/support/scoped_drives.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

namespace {

using testing_support::MakeFolders;
using testing_support::ScopedDrives;
using testing_support::WriteTextFile;

class PathsListing : public ::testing::Test {
protected:
    void SetUp() override { MakeFolders(Folder()); }

    std::string Folder() const { return drives_.root() + "/c/d"; }

    // Another process's change: the folder's modification time moves on.
    void TouchFolder(long seconds) const {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Folder().c_str(), times, 0), 0);
    }

    ScopedDrives drives_;
};

TEST_F(PathsListing, ChangesByOthersAreSeen) {
    WriteTextFile(Folder() + "/Foo.txt", "");
    EXPECT_EQ(platform::MapPath("C:\\d\\foo.txt"), Folder() + "/Foo.txt");
    EXPECT_EQ(platform::MapPath("C:\\d\\bar.txt"), Folder() + "/bar.txt");

    WriteTextFile(Folder() + "/Bar.TXT", "");
    ASSERT_EQ(std::remove((Folder() + "/Foo.txt").c_str()), 0);
    TouchFolder(1000);
    EXPECT_EQ(platform::MapPath("C:\\d\\bar.txt"), Folder() + "/Bar.TXT");
    EXPECT_EQ(platform::MapPath("C:\\d\\FOO.TXT"), Folder() + "/FOO.TXT");
}

TEST_F(PathsListing, OwnCreationsAndDeletionsKeepItCurrent) {
    EXPECT_EQ(platform::MapPath("C:\\d\\x.tmp"), Folder() + "/x.tmp"); // the folder is read here
    const int16_t slot = platform::FreeFile();
    platform::OpenNewForBinary(slot, "C:\\d\\New.tmp");
    platform::CloseSlot(slot);
    EXPECT_EQ(platform::MapPath("C:\\d\\NEW.TMP"), Folder() + "/New.tmp");
    EXPECT_THROW(platform::OpenNewForBinary(slot, "C:\\d\\new.TMP"), platform::Failure);

    platform::MkDir("C:\\d\\Sub");
    EXPECT_EQ(platform::Dir("C:\\d\\sub", platform::ATTR_DIRECTORY), "Sub");

    platform::Kill("C:\\d\\new.tmp");
    EXPECT_EQ(platform::MapPath("C:\\d\\NEW.TMP"), Folder() + "/NEW.TMP");
    EXPECT_EQ(platform::Dir("C:\\d\\new.tmp"), "");
}

} // namespace

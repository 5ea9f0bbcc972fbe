// MapPath keeps the listing of the folder it searched last: it must still see
// every change, whether this process made it or another one did.
#include "platform/errors.h"
#include "platform/file_lock.h"
#include "platform/file_slots.h"
#include "platform/file_system.h"
#include "platform/linux/drive_paths.h"
#include "platform/linux/folder_listing.h"
#include "platform/temporary_files.h"
#include "tests/support/process_runner.h"
#include "tests/support/scoped_drives.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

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

// A change this process makes can fall within the tick of the file system's
// clock in which the listing was read, which leaves the folder's time as it
// was: every way the platform makes or removes an entry (the profile store's
// temporary files and renames included) must keep the listing true by
// itself. Putting the folder's time back after each change stands for that.
TEST_F(PathsListing, EveryOwnChangeKeepsItTrueWithinOneClockTick) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string lookUp;   // spelt otherwise than on disk
        std::string expected; // below the folder
    };
    const Case cases[] = {
        {"upload", [] { platform::OpenNewTemporary(1, "C:\\d\\Up.tmp"); platform::CloseSlot(1); }, "C:\\d\\UP.TMP", "/Up.tmp"},
        {"upload removed", [] { platform::KillTemporary("C:\\d\\up.tmp"); }, "C:\\d\\UP.TMP", "/UP.TMP"},
        {"lines file", [] { platform::OpenForOutput(1, "C:\\d\\Clear.txt"); platform::CloseSlot(1); }, "C:\\d\\CLEAR.TXT", "/Clear.txt"},
        // The profile store replaces a file by renaming its temporary one.
        {"rename", [this] { platform::folder_listing::Rename(Folder() + "/Clear.txt", Folder() + "/New.ini"); },
         "C:\\d\\NEW.INI", "/New.ini"},
        {"lock file", [] { const platform::ExclusiveLock lock("C:\\d\\Exchange.lck"); }, "C:\\d\\EXCHANGE.LCK", "/Exchange.lck"},
        {"folder", [] { platform::MkDir("C:\\d\\Sub"); }, "C:\\d\\SUB", "/Sub"},
        {"file removed", [] { platform::Kill("C:\\d\\new.ini"); }, "C:\\d\\NEW.INI", "/NEW.INI"},
    };
    for (const Case& c : cases) {
        TouchFolder(1000);
        platform::MapPath("C:\\d\\absent.txt"); // the folder is read here
        c.change();
        TouchFolder(1000);
        EXPECT_EQ(platform::MapPath(c.lookUp), Folder() + c.expected) << c.what;
    }
}

} // namespace

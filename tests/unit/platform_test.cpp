#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/file_slots.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/linux/descriptors.h"
#include "platform/linux/drive_paths.h"
#include "platform/linux/errno_failures.h"
#include "platform/path_rules.h"
#include "platform/program_start.h"
#include "platform/std_io.h"
#include "tests/unit/cgi_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

using cgi_test::MemoryFile;
using cgi_test::ScopedDrives;
using testing_support::ReadTextFile;

// The catalogue number a call fails with, or nothing when it succeeds.
template <class Call>
std::optional<int32_t> FailureOf(Call&& call) {
    try {
        call();
    } catch (const platform::Failure& failure) {
        return failure.number;
    }
    return std::nullopt;
}

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { platform::CloseAll(); }
    void TearDown() override { platform::CloseAll(); }
    ScopedDrives drives_;
    std::string Root() const { return drives_.root(); }
};

// ---- Paths -------------------------------------------------------------------

struct MapCase {
    const char* name;
    std::string windowsPath;
    std::string linuxPath; // below the root; empty when the mapping fails
    int32_t failure = 0;
};

class MapPathTest : public PlatformTest, public ::testing::WithParamInterface<MapCase> {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        drives_.Write("c/MorvaneWWW/MorvaneWWW.ini", "x");
        drives_.Write("c/morvane.ini", "x");
        drives_.Write("c/file.txt", "x");
        drives_.Write("d/ftp/Accounts.INI", "x");
        drives_.Write("f", "a file where drive F's folder should be");
    }
};

TEST_P(MapPathTest, MapsOntoTheDriveFolders) {
    const MapCase& c = GetParam();
    if (c.failure != 0) {
        EXPECT_EQ(FailureOf([&] { platform::MapPath(c.windowsPath); }), c.failure);
    } else {
        EXPECT_EQ(platform::MapPath(c.windowsPath), Root() + "/" + c.linuxPath);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MapPathTest,
    ::testing::Values(
        MapCase{"ExactSpelling", "C:\\MorvaneWWW\\MorvaneWWW.ini", "c/MorvaneWWW/MorvaneWWW.ini"},
        MapCase{"CaseIgnored", "c:\\morvanewww\\morvaneWWW.ini", "c/MorvaneWWW/MorvaneWWW.ini"},
        MapCase{"SlashesSeparateToo", "c:/MORVANEWWW/morvanewww.INI", "c/MorvaneWWW/MorvaneWWW.ini"},
        MapCase{"OtherDrive", "D:\\FTP\\accounts.ini", "d/ftp/Accounts.INI"},
        MapCase{"NoDriveMeansC", "\\morvane.ini", "c/morvane.ini"},
        MapCase{"RelativeToRootOfC", "MorvaneWWW\\morvanewww.ini", "c/MorvaneWWW/MorvaneWWW.ini"},
        MapCase{"DoubledSeparators", "C:\\\\MorvaneWWW\\\\MorvaneWWW.ini", "c/MorvaneWWW/MorvaneWWW.ini"},
        MapCase{"NewNameKeepsItsSpelling", "C:\\MorvaneWWW\\New File.Txt", "c/MorvaneWWW/New File.Txt"},
        MapCase{"DriveAlone", "C:", "c"},
        MapCase{"DotRefused", "C:\\.\\morvane.ini", "", platform::ERR_PATH_NOT_FOUND},
        MapCase{"DotDotRefused", "C:\\MorvaneWWW\\..\\morvane.ini", "", platform::ERR_PATH_NOT_FOUND},
        MapCase{"DotDotLastRefused", "C:\\MorvaneWWW\\..", "", platform::ERR_PATH_NOT_FOUND},
        MapCase{"MissingFolder", "C:\\nofolder\\x.txt", "", platform::ERR_PATH_NOT_FOUND},
        MapCase{"FileUsedAsFolder", "C:\\file.txt\\x", "", platform::ERR_PATH_NOT_FOUND},
        MapCase{"MissingDrive", "Q:\\x.txt", "", platform::ERR_PATH_NOT_FOUND},
        MapCase{"MissingDriveWithFolder", "Q:\\ftp\\x.txt", "", platform::ERR_PATH_NOT_FOUND},
        MapCase{"DriveIsAFile", "F:\\x.txt", "", platform::ERR_PATH_NOT_FOUND},
        MapCase{"DriveIsAFileWithFolder", "F:\\ftp\\x.txt", "", platform::ERR_PATH_NOT_FOUND},
        MapCase{"Empty", "", "", platform::ERR_BAD_FILE_NAME},
        MapCase{"NotADriveLetter", "1:\\x", "", platform::ERR_BAD_FILE_NAME},
        MapCase{"NulByte", std::string("C:\\a\0b", 6), "", platform::ERR_BAD_FILE_NAME}),
    [](const ::testing::TestParamInfo<MapCase>& p) { return std::string(p.param.name); });

TEST_F(PlatformTest, LinksUnderTheRootAreFollowed) {
    ScopedDrives elsewhere; // stands for the FTP server's own folder
    elsewhere.Write("c/Morvane.ini", "[USER=bob]\r\n");
    std::filesystem::create_directory_symlink(elsewhere.root() + "/c", Root() + "/d");
    ::setenv("MORVANE_ROOT", Root().c_str(), 1); // `elsewhere` set its own
    const std::string path = platform::MapPath("D:\\morvane.ini");
    EXPECT_EQ(path, Root() + "/d/Morvane.ini");
    EXPECT_EQ(ReadTextFile(path), "[USER=bob]\r\n");
    EXPECT_EQ(platform::Dir("d:\\MORVANE.INI"), "Morvane.ini");
}

TEST_F(PlatformTest, UnsetOrEmptyRootFallsBackToTheBuiltInDefault) {
    const std::string root = Root();
    ::unsetenv("MORVANE_ROOT");
    const std::string fallback = platform::DrivesRoot();
    EXPECT_NE(fallback, root);
    EXPECT_FALSE(fallback.empty());
    ::setenv("MORVANE_ROOT", "", 1);
    EXPECT_EQ(platform::DrivesRoot(), fallback);
    ::setenv("MORVANE_ROOT", (root + "//").c_str(), 1);
    EXPECT_EQ(platform::DrivesRoot(), root); // trailing slashes dropped
    ::setenv("MORVANE_ROOT", root.c_str(), 1);
}

TEST_F(PlatformTest, WindowsFormOfLinuxPaths) {
    char resolved[PATH_MAX];
    ASSERT_NE(::realpath(Root().c_str(), resolved), nullptr);
    const std::string root = resolved;
    EXPECT_EQ(platform::WindowsFormOf(root + "/c/cgi-bin/secure/MorvaneWWW.exe"), "C:\\cgi-bin\\secure\\MorvaneWWW.exe");
    EXPECT_EQ(platform::WindowsFormOf(root + "/d"), "D:\\");
    EXPECT_EQ(platform::WindowsFormOf(root + "/d/"), "D:\\");
    EXPECT_EQ(platform::WindowsFormOf("/usr/lib/cgi-bin/x.exe"), "C:\\usr\\lib\\cgi-bin\\x.exe");
    std::string other = "C:";
    for (char ch : root + "/cc/x") other += ch == '/' ? '\\' : ch;
    EXPECT_EQ(platform::WindowsFormOf(root + "/cc/x"), other); // "cc" is no drive
    // A root reached through a link is recognised by its real path.
    const std::string link = root + "-link";
    std::filesystem::create_directory_symlink(root, link);
    ::setenv("MORVANE_ROOT", link.c_str(), 1);
    EXPECT_EQ(platform::WindowsFormOf(root + "/c/x.exe"), "C:\\x.exe");
    std::filesystem::remove(link);
}

TEST_F(PlatformTest, ExecutableFolderAndName) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const std::string path(self, static_cast<size_t>(length));
    EXPECT_EQ(platform::ExeName(), "unit_tests");
    EXPECT_EQ(platform::ExeFolder(), platform::WindowsFormOf(path.substr(0, path.rfind('/'))));
    EXPECT_EQ(platform::LastComponent("C:\\a\\b.txt"), "b.txt");
    EXPECT_EQ(platform::LastComponent("/a/b"), "b");
    EXPECT_EQ(platform::LastComponent("plain"), "plain");
}

TEST(CommandLine, ArgumentsAfterTheProgramJoinedByBlanks) {
    char program[] = "MorvaneWWW.exe";
    char first[] = "/INTERACTIVE";
    char second[] = "two words";
    char* argv[] = {program, first, second, nullptr};
    platform::RecordCommandLine(3, argv);
    EXPECT_EQ(platform::CommandLine(), "/INTERACTIVE two words");
    platform::RecordCommandLine(1, argv);
    EXPECT_EQ(platform::CommandLine(), "");
}

// ---- Existence test, delete, make folder, length -----------------------------

TEST_F(PlatformTest, DirAnswersTheNameAsStoredOnDisk) {
    drives_.Write("c/morvanewww/Clear.TXT", "x");
    std::filesystem::create_directories(Root() + "/c/Temp");
    EXPECT_EQ(platform::Dir("C:\\MorvaneWWW\\clear.txt"), "Clear.TXT");
    EXPECT_EQ(platform::Dir("C:\\morvanewww\\Clear.TXT"), "Clear.TXT");
    EXPECT_EQ(platform::Dir("C:\\morvanewww\\encrypt.txt"), "");
    EXPECT_EQ(platform::Dir("C:\\temp"), "");                                // a folder needs the attribute
    EXPECT_EQ(platform::Dir("C:\\temp", platform::ATTR_DIRECTORY), "Temp");
    EXPECT_EQ(platform::Dir("C:\\morvanewww\\clear.txt", platform::ATTR_DIRECTORY), "Clear.TXT");
    EXPECT_EQ(platform::Dir("C:\\nothere", platform::ATTR_DIRECTORY), "");
    EXPECT_EQ(FailureOf([] { platform::Dir("C:\\nofolder\\uldr0.tmp"); }), platform::ERR_PATH_NOT_FOUND);
    EXPECT_EQ(FailureOf([] { platform::Dir("E:\\temp", platform::ATTR_DIRECTORY); }), platform::ERR_PATH_NOT_FOUND);
}

TEST_F(PlatformTest, KillMkDirAndFileLen) {
    drives_.Write("c/data/File.bin", std::string(1234, 'x'));
    EXPECT_EQ(platform::FileLen("c:\\DATA\\file.bin"), 1234);
    platform::Kill("C:\\data\\FILE.BIN");
    EXPECT_FALSE(std::filesystem::exists(Root() + "/c/data/File.bin"));
    EXPECT_EQ(FailureOf([] { platform::Kill("C:\\data\\file.bin"); }), platform::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(FailureOf([] { platform::Kill("C:\\data"); }), platform::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(FailureOf([] { platform::FileLen("C:\\data\\file.bin"); }), platform::ERR_FILE_NOT_FOUND);

    platform::MkDir("C:\\Temp");
    EXPECT_TRUE(std::filesystem::is_directory(Root() + "/c/Temp"));
    EXPECT_EQ(FailureOf([] { platform::MkDir("c:\\temp"); }), platform::ERR_PATH_FILE_ACCESS);
    EXPECT_EQ(FailureOf([] { platform::MkDir("C:\\no\\temp"); }), platform::ERR_PATH_NOT_FOUND);
}

// ---- File slots ----------------------------------------------------------------

TEST_F(PlatformTest, FreeFileGivesTheLowestFreeSlot) {
    drives_.Write("c/a.txt", "x");
    EXPECT_EQ(platform::FreeFile(), 1);
    platform::OpenForInput(1, "C:\\a.txt");
    EXPECT_EQ(platform::FreeFile(), 2);
    platform::OpenForInput(2, "C:\\a.txt");
    platform::CloseSlot(1);
    EXPECT_EQ(platform::FreeFile(), 1);
    platform::CloseSlot(1); // closing a closed slot does nothing
    platform::CloseAll();
    EXPECT_EQ(platform::FreeFile(), 1);
}

TEST_F(PlatformTest, AllSlotsInUseIsTooManyFiles) {
    drives_.Write("c/a.txt", "x");
    for (int16_t slot = 1; slot <= 255; ++slot) platform::OpenForInput(slot, "C:\\a.txt");
    EXPECT_EQ(FailureOf([] { platform::FreeFile(); }), platform::ERR_TOO_MANY_FILES);
    platform::CloseAll();
    EXPECT_EQ(platform::FreeFile(), 1);
}

TEST_F(PlatformTest, LinesWrittenEndInCrLf) {
    const int16_t slot = platform::FreeFile();
    platform::OpenForOutput(slot, "C:\\out.txt");
    platform::PrintLine(slot, "first");
    platform::PrintLine(slot, "");
    platform::PrintLine(slot, std::string(70000, 'z'));
    platform::CloseSlot(slot);
    EXPECT_EQ(ReadTextFile(Root() + "/c/out.txt"), "first\r\n\r\n" + std::string(70000, 'z') + "\r\n");
    // Opening for output empties the file.
    platform::OpenForOutput(slot, "c:\\OUT.TXT");
    platform::PrintLine(slot, "x");
    platform::CloseAll();
    EXPECT_EQ(ReadTextFile(Root() + "/c/out.txt"), "x\r\n");
}

TEST_F(PlatformTest, OwnerOnlyOutputNarrowsAnExistingFile) {
    const std::string path = drives_.Write("c/clear.txt", "old");
    ::chmod(path.c_str(), 0644);
    platform::OpenForOutput(1, "C:\\clear.txt", true);
    platform::PrintLine(1, "secret");
    platform::CloseSlot(1);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadTextFile(path), "secret\r\n");
}

TEST_F(PlatformTest, NewBinaryFileIsExclusiveAndKeepsEveryByte) {
    const std::string bytes("\0\r\n\xff", 4);
    platform::OpenNewForBinary(1, "C:\\uldr0.tmp");
    platform::PutBytes(1, bytes);
    platform::PutBytes(1, std::string(100000, 'b'));
    platform::CloseSlot(1);
    const std::string path = Root() + "/c/uldr0.tmp";
    EXPECT_EQ(ReadTextFile(path), bytes + std::string(100000, 'b'));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FailureOf([] { platform::OpenNewForBinary(1, "c:\\ULDR0.TMP"); }), platform::ERR_FILE_EXISTS);
    EXPECT_EQ(ReadTextFile(path), bytes + std::string(100000, 'b'));
    EXPECT_EQ(platform::FreeFile(), 1);
}

TEST_F(PlatformTest, SlotMisuseAndMissingFilesFail) {
    drives_.Write("c/a.txt", "x");
    std::filesystem::create_directories(Root() + "/c/folder");
    std::string line;
    EXPECT_EQ(FailureOf([] { platform::OpenForInput(1, "C:\\missing.txt"); }), platform::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(FailureOf([] { platform::OpenForInput(1, "C:\\missing\\a.txt"); }), platform::ERR_PATH_NOT_FOUND);
    EXPECT_EQ(FailureOf([] { platform::OpenForInput(1, "C:\\folder"); }), platform::ERR_PATH_FILE_ACCESS);
    EXPECT_EQ(FailureOf([] { platform::OpenForOutput(1, "C:\\folder"); }), platform::ERR_PATH_FILE_ACCESS);
    EXPECT_EQ(FailureOf([] { platform::OpenForInput(0, "C:\\a.txt"); }), platform::ERR_BAD_FILE_NAME);
    EXPECT_EQ(FailureOf([] { platform::OpenForInput(256, "C:\\a.txt"); }), platform::ERR_BAD_FILE_NAME);
    EXPECT_EQ(FailureOf([&] { platform::LineInput(1, line); }), platform::ERR_BAD_FILE_NAME);
    EXPECT_EQ(platform::FreeFile(), 1); // failed opens hold no slot
    platform::OpenForInput(1, "C:\\a.txt");
    EXPECT_EQ(FailureOf([] { platform::OpenForInput(1, "C:\\a.txt"); }), platform::ERR_FILE_ALREADY_OPEN);
    EXPECT_EQ(FailureOf([] { platform::PrintLine(1, "x"); }), platform::ERR_BAD_FILE_NAME);
}

TEST(Errors, CatalogueAndErrnoMapping) {
    EXPECT_EQ(platform::ErrorDescription(76), "Path not found");
    EXPECT_EQ(platform::ErrorDescription(53), "File not found");
    EXPECT_EQ(platform::ErrorDescription(5), "Invalid procedure call or argument");
    EXPECT_EQ(platform::ErrorDescription(6), "Overflow");
    EXPECT_EQ(platform::ErrorDescription(13), "Type mismatch");
    const std::vector<std::pair<int, int32_t>> mapping = {
        {ENOENT, 53}, {ENOTDIR, 76}, {EACCES, 70}, {EEXIST, 58}, {ENOSPC, 61}, {EMFILE, 67}, {EINVAL, 75}};
    for (const auto& [error, number] : mapping)
        EXPECT_EQ(FailureOf([error = error] { platform::linux_io::RaiseFromErrno(error); }), number) << error;
}

// ---- Standard handles, message box -------------------------------------------

TEST(StandardHandles, ReadsHonourTheCapAndFailuresReadAsEnd) {
    MemoryFile input("abcdefgh");
    char buffer[16];
    platform::SetReadSizeCap(3);
    EXPECT_EQ(platform::ReadFile(input.handle(), buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    platform::SetReadSizeCap(0);
    EXPECT_EQ(platform::ReadFile(input.handle(), buffer, 16), 5);
    EXPECT_EQ(platform::ReadFile(input.handle(), buffer, 16), 0);
    EXPECT_EQ(platform::ReadFile(input.handle(), buffer, 0), 0);
    EXPECT_EQ(platform::ReadFile(platform::NoHandle, buffer, 16), 0);
    platform::WriteFile(platform::NoHandle, "x", 1); // ignored
}

TEST(StandardHandles, HandlesCanBeReplaced) {
    using platform::linux_io::HandleOf;
    using platform::StdStream;
    EXPECT_EQ(platform::GetStdHandle(StdStream::Input), HandleOf(0));
    EXPECT_EQ(platform::GetStdHandle(StdStream::Output), HandleOf(1));
    EXPECT_EQ(platform::GetStdHandle(StdStream::Error), HandleOf(2));
    EXPECT_EQ(platform::GetStdHandle(static_cast<StdStream>(-13)), platform::NoHandle);
    platform::SetStdHandle(StdStream::Output, HandleOf(42));
    EXPECT_EQ(platform::GetStdHandle(StdStream::Output), HandleOf(42));
    platform::SetStdHandle(StdStream::Output, HandleOf(1));
}

TEST(MessageBox, GoesToStandardError) {
    MemoryFile err;
    const platform::Handle standardError = platform::GetStdHandle(platform::StdStream::Error);
    platform::SetStdHandle(platform::StdStream::Error, err.handle());
    platform::ShowMessageBox("This is a CGI program for the Web Server.", "CGI", platform::MessageIcon::Stop);
    platform::SetStdHandle(platform::StdStream::Error, standardError);
    EXPECT_EQ(err.Content(), "[stop] CGI: This is a CGI program for the Web Server.\n");
}

// ---- Starting a program -----------------------------------------------------------

TEST_F(PlatformTest, StartedProgramGetsACleanStart) {
    // The program reports its folder, environment and standard handles, then
    // renames its report into place so that a half-written one is never read.
    drives_.Write("c/morvanewww/makepass.pif",
                  "#!/bin/sh\n"
                  "handles=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                  "{ echo \"cwd=$(pwd -P)\"; echo \"args=$#\"; env | grep -c MORVANE; "
                  "echo \"$handles\"; } > report.tmp 2>&1\n"
                  "mv report.tmp report.txt\n");
    ::chmod((Root() + "/c/morvanewww/makepass.pif").c_str(), 0755);
    ::setenv("MORVANE_MARKER", "1", 1);
    platform::StartProgram("c:\\MorvaneWWW\\makepass.pif", platform::WINDOW_NORMAL);
    ::unsetenv("MORVANE_MARKER");
    const std::string report = Root() + "/c/morvanewww/report.txt";
    for (int i = 0; i < 1000 && !std::filesystem::exists(report); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    char folder[PATH_MAX];
    ASSERT_NE(::realpath((Root() + "/c/morvanewww").c_str(), folder), nullptr);
    EXPECT_EQ(ReadTextFile(report),
              "cwd=" + std::string(folder) + "\nargs=0\n0\n/dev/null\n/dev/null\n/dev/null\n");
}

TEST_F(PlatformTest, StartingWhatIsNoProgramFails) {
    drives_.Write("c/morvanewww/plain.txt", "x");
    ::chmod((Root() + "/c/morvanewww/plain.txt").c_str(), 0644);
    EXPECT_EQ(FailureOf([] { platform::StartProgram("C:\\morvanewww\\makepass.pif", 1); }), platform::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(FailureOf([] { platform::StartProgram("C:\\morvanewww\\plain.txt", 1); }), platform::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(FailureOf([] { platform::StartProgram("C:\\nofolder\\makepass.pif", 1); }), platform::ERR_PATH_NOT_FOUND);
}

} // namespace

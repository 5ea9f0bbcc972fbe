// Whole runs of morvane-accounts on the data folder the pages use: each
// command done, refused (status 1, the reason on standard error, nothing
// written) and misused (status 2); export and import in both directions; and a
// change by the command line while a page's form is open.
#include "tests/process/extras_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>

namespace {

using admin_testing::DataFolder;
using admin_testing::kStubProgram;
using extras_testing::AuditFieldsAfterTime;
using extras_testing::AuditLines;
using extras_testing::Backups;
using extras_testing::FormAt;
using extras_testing::Holds;
using extras_testing::PostedForm;
using testing_support::FileExists;
using testing_support::ProcessResult;
using testing_support::ReadTextFile;
using testing_support::WriteTextFile;

const std::string kAccounts = "; the accounts\r\n[USER=alice]\r\nEnable=YES\r\nGroup=staff\r\nHomeDir=D:\\ftp\\alice\r\n"
                              "[USER=bob]\r\nPassword=$y$stored\r\nEnable=NO\r\n";

// The extras' data folder with kAccounts, and the command line run on it as
// the account that runs the tests.
struct CliData : DataFolder {
    explicit CliData(const std::string& accounts = kAccounts) {
        EnableExtras();
        WriteAccounts(accounts);
        InstallProgram(kStubProgram);
    }
    ProcessResult Command(std::vector<std::string> arguments, const std::string& input = "") const {
        return Run({}, input, MORVANE_ACCOUNTS_EXE, std::move(arguments));
    }
    // A file beside the accounts' folder, for export and import, by the path the system names it.
    std::string Exchange(const std::string& name) const {
        testing_support::MakeFolders(Root() + "/e/exchange");
        return Root() + "/e/exchange/" + name;
    }
};

// What the program's account is called in the audit log.
std::string ThisAccount() {
    const ProcessResult who = testing_support::RunProcess({"/usr/bin/id", {"-un"}, {}, ""});
    return who.out.substr(0, who.out.find('\n'));
}

TEST(AccountsCommand, ReadsTheAccountsInEachFormat) {
    const CliData data;
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"list"}, "alice\nbob\n"},
        {{"list", "--find", "LI"}, "alice\n"},
        {{"list", "--find", "zz"}, ""},
        {{"list", "--format", "csv"}, "UserName\r\nalice\r\nbob\r\n"},
        {{"list", "--format", "json", "--find", "b"}, "[\"bob\"]\n"},
        {{"show", "BOB"}, "UserName: bob\nPassword: (a hash is stored)\nEnable: NO\n"},
        {{"show", "alice"}, "UserName: alice\nPassword: (none)\nEnable: YES\nGroup: staff\nHomeDir: D:\\ftp\\alice\n"},
        {{"export", "--format", "csv"},
         "UserName,Enable,Group,HomeDir,LoginMesFile,HideHidden,RelPaths,AlwaysAllowLogin,OneLoginPerIP,RatiosEnable,"
         "Ratios,RatioUp,RatioDown,RatiosCredit,QuotaEnable,QuotaMaxCurrent,Access1,Access2,Access3,Access4,Access5,"
         "Access6,Access7,Access8,Access9,Access10\r\n"
         "alice,YES,staff,D:\\ftp\\alice,,,,,,,,,,,,,,,,,,,,,,\r\n"
         "bob,NO,,,,,,,,,,,,,,,,,,,,,,,,\r\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = data.Command(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments[0] << result.err;
        EXPECT_EQ(result.out, c.out) << c.arguments[0];
        EXPECT_EQ(result.err, "") << c.arguments[0];
    }
    const ProcessResult json = data.Command({"show", "bob", "--format", "json"});
    EXPECT_TRUE(json.out.starts_with(R"({"UserName":"bob","Enable":"NO","Group":"",)")) << json.out;
    EXPECT_FALSE(Holds(json.out, "$y$stored")) << "a hash only when asked for";
    const ProcessResult withHashes = data.Command({"export", "--format", "json", "--with-passwords"});
    EXPECT_TRUE(Holds(withHashes.out, R"({"UserName":"bob","Password":"$y$stored","Enable":"NO",)")) << withHashes.out;
    EXPECT_EQ(data.Accounts(), kAccounts);
}

TEST(AccountsCommand, EachChangeIsMadeThroughTheCoreWithItsBackupAndAuditLine) {
    const std::string user = ThisAccount();
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string out;
        std::string after; // the account file
        std::string logged; // the audit line's fields after its time, "" for none
    } cases[] = {
        {{"add", " carol ", "Group=g", "HomeDir=D:\\ftp\\carol"}, "",
         "add carol: Enable, Group, HomeDir\n", kAccounts + "[USER=carol]\r\nEnable=YES\r\nGroup=g\r\nHomeDir=D:\\ftp\\carol\r\n",
         "add\tcarol\tEnable,Group,HomeDir"},
        {{"add", "carol", "--password-stdin"}, "new pass\r\n", "add carol: Enable, Password\n",
         kAccounts + "[USER=carol]\r\nEnable=YES\r\nPassword=$HASHED$new pass\r\n", "add\tcarol\tEnable,Password"},
        {{"set", "ALICE", "group=admins", "Access1=D:\\pub,RL"}, "", "edit alice: Group, Access1\n",
         "; the accounts\r\n[USER=alice]\r\nEnable=YES\r\nGroup=admins\r\nHomeDir=D:\\ftp\\alice\r\nAccess1=D:\\pub,RL\r\n"
         "[USER=bob]\r\nPassword=$y$stored\r\nEnable=NO\r\n",
         "edit\talice\tGroup,Access1"},
        {{"set", "bob", "--password-stdin"}, "s3cret\n", "edit bob: Password\n",
         "; the accounts\r\n[USER=alice]\r\nEnable=YES\r\nGroup=staff\r\nHomeDir=D:\\ftp\\alice\r\n"
         "[USER=bob]\r\nPassword=$HASHED$s3cret\r\nEnable=NO\r\n",
         "edit\tbob\tPassword"},
        {{"set", "alice", "Group=staff"}, "", "nothing changed\n", kAccounts, ""},
        {{"disable", "alice", "bob"}, "", "edit alice: Enable\n",
         "; the accounts\r\n[USER=alice]\r\nEnable=NO\r\nGroup=staff\r\nHomeDir=D:\\ftp\\alice\r\n"
         "[USER=bob]\r\nPassword=$y$stored\r\nEnable=NO\r\n",
         "edit\talice\tEnable"},
        {{"enable", "bob"}, "", "edit bob: Enable\n",
         "; the accounts\r\n[USER=alice]\r\nEnable=YES\r\nGroup=staff\r\nHomeDir=D:\\ftp\\alice\r\n"
         "[USER=bob]\r\nPassword=$y$stored\r\nEnable=YES\r\n",
         "edit\tbob\tEnable"},
        {{"delete", "Alice"}, "", "delete alice: Enable, Group, HomeDir\n",
         "; the accounts\r\n[USER=bob]\r\nPassword=$y$stored\r\nEnable=NO\r\n", "delete\talice\tEnable,Group,HomeDir"},
    };
    for (const auto& c : cases) {
        const CliData data;
        const ProcessResult result = data.Command(c.arguments, c.input);
        EXPECT_EQ(result.exitCode, 0) << c.out << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(data.Accounts(), c.after) << c.out;
        const std::vector<std::string> log = AuditLines(data);
        if (c.logged.empty()) {
            EXPECT_TRUE(log.empty()) << c.out;
            EXPECT_TRUE(Backups(data).empty()) << c.out;
            continue;
        }
        ASSERT_EQ(log.size(), 1u) << c.out;
        EXPECT_EQ(AuditFieldsAfterTime(log[0]), user + "\tlocal\t" + c.logged);
        ASSERT_EQ(Backups(data).size(), 1u) << c.out;
        EXPECT_EQ(ReadTextFile(data.Root() + "/d/ftp/" + Backups(data)[0]), kAccounts);
        EXPECT_FALSE(data.ExchangeFilesLeft());
    }
}

TEST(AccountsCommand, ARefusalWritesNothingAndAUsageErrorShowsTheUsage) {
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string says; // the first line on standard error
    } cases[] = {
        {{"show", "zed"}, "", 1, "There is no account zed"},
        {{"add", "Bob"}, "", 1, "An account named bob exists already"},
        {{"add", "a]b"}, "", 1, "The account name holds \"]\", a line break or a NUL character"},
        {{"add", "carol", "HomeDir=" + std::string(4097, 'x')}, "", 1, "The value of HomeDir is longer than 4096 characters"},
        {{"add", "carol", "--password-stdin"}, "\n", 1, "The password read from standard input is empty"},
        {{"add", "carol", "--password-stdin"}, std::string(70000, 'p'), 1,
         "The line read from standard input is longer than 65536 bytes"},
        {{"set", "zed", "Group=x"}, "", 1, "There is no account zed"},
        {{"disable", "alice", "zed", "yuri"}, "", 1, "There is no account zed, yuri; nothing was changed"},
        {{"delete", "bob", "zed"}, "", 1, "There is no account zed; nothing was changed"},
        {{"restore", "morvane.ini.20260101T000000Z.bak"}, "", 1, ""},
        {{}, "", 2, "no command"},
        {{"frob"}, "", 2, "unknown command frob"},
        {{"--frob", "list"}, "", 2, "unknown option --frob"},
        {{"--encoding", "latin1", "list"}, "", 2, "unknown encoding latin1 (utf-8 is known)"},
        {{"--config", "a", "--file", "b", "list"}, "", 2, "--config and --file name the account file both: give one"},
        {{"list", "--format", "xml"}, "", 2, "unknown format xml"},
        {{"list", "--find"}, "", 2, "--find needs a value"},
        {{"show"}, "", 2, "show takes one account name"},
        {{"add", "carol", "Password=x"}, "", 2, "a password comes from standard input (--password-stdin), never from the command line"},
        {{"add", "carol", "Colour=red"}, "", 2, "\"Colour\" is no key of an account"},
        {{"add", "carol", "Group"}, "", 2, "\"Group\" is no KEY=VALUE"},
        {{"set", "alice", "Group=a", "group=b"}, "", 2, "Group is given twice"},
        {{"set", "alice"}, "", 2, "set needs KEY=VALUE or --password-stdin"},
        {{"enable"}, "", 2, "enable needs at least one account name"},
        {{"history", "--limit", "0"}, "", 2, "--limit takes a number from 1 to 100000"},
        {{"history", "--limit", "5x"}, "", 2, "--limit takes a number from 1 to 100000"},
        {{"import"}, "", 2, "import takes one file"},
    };
    for (const auto& c : cases) {
        const CliData data;
        const ProcessResult result = data.Command(c.arguments, c.input);
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(result.exitCode, c.status) << shown << " " << c.says << "\n" << result.err;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_TRUE(result.err.starts_with("morvane-accounts: " + c.says)) << shown << "\n" << result.err;
        EXPECT_EQ(Holds(result.err, "\nusage: morvane-accounts "), c.status == 2) << result.err;
        EXPECT_EQ(data.Accounts(), kAccounts) << shown << " " << c.says;
        EXPECT_TRUE(AuditLines(data).empty());
        EXPECT_TRUE(Backups(data).empty());
        EXPECT_FALSE(data.ExchangeFilesLeft());
    }
}

TEST(AccountsCommand, FindsTheAccountFileByTheConfigurationOrAsGiven) {
    const CliData data;
    testing_support::MakeFolders(data.Root() + "/e/other");
    WriteTextFile(data.Root() + "/e/other/team.ini", "[USER=zoe]\r\n");
    WriteTextFile(data.Root() + "/e/other/setup.ini", "[Morvane]\r\nLocation=E:\\other\r\n");
    const std::string other = data.Root() + "/e/other/";
    EXPECT_EQ(data.Command({"--file", other + "team.ini", "list"}).out, "zoe\n");
    EXPECT_EQ(data.Command({"--file", "E:\\other\\team.ini", "list"}).out, "zoe\n");
    WriteTextFile(data.Root() + "/e/other/morvane.ini", "[USER=yann]\r\n");
    EXPECT_EQ(data.Command({"--config", other + "setup.ini", "list"}).out, "yann\n");
    const ProcessResult missing = data.Command({"--config", other + "none.ini", "list"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Holds(missing.err, "There is no configuration file E:\\other\\none.ini")) << missing.err;
}

TEST(AccountsCommand, AnAccountFileOutsideTheEmulatedDrivesIsAUsageError) {
    const CliData data;
    const ProcessResult outside = data.Command({"--file", "/etc/passwd", "list"});
    EXPECT_EQ(outside.exitCode, 2);
    EXPECT_TRUE(outside.err.starts_with("morvane-accounts: --file /etc/passwd lies outside the drives the program sees"))
        << outside.err;
}

TEST(AccountsCommand, AnExportImportedAgainChangesNothing) {
    const std::string accounts = kAccounts + "[USER=\"quoted, name\"]\r\nGroup=a \"b\"\r\nHomeDir=D:\\x,y\r\n";
    for (const std::string format : {"csv", "json"}) {
        const CliData data(accounts);
        const std::string file = data.Exchange("accounts." + format);
        const ProcessResult exported = data.Command({"export", "--format", format, "--output", file, "--with-passwords"});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        struct stat before {};
        ASSERT_EQ(::stat(data.AccountFilePath().c_str(), &before), 0);
        const ProcessResult imported = data.Command({"import", file});
        EXPECT_EQ(imported.exitCode, 0) << format << imported.err;
        EXPECT_EQ(imported.out, "added 0, changed 0, 3 unchanged\n") << format;
        struct stat after {};
        ASSERT_EQ(::stat(data.AccountFilePath().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << format << ": the file was replaced";
        EXPECT_EQ(data.Accounts(), accounts);
        EXPECT_TRUE(AuditLines(data).empty()) << format;
        EXPECT_TRUE(Backups(data).empty()) << format;
    }
}

TEST(AccountsCommand, AnImportAddsAndChangesInOneReplacementOrNotAtAll) {
    const std::string table = "UserName,Group,Enable\r\n"
                              "carol,students,YES\r\n"
                              "alice,admins,\r\n"
                              "bob,,NO\r\n";
    {
        const CliData data;
        WriteTextFile(data.Exchange("new.csv"), table);
        const ProcessResult preview = data.Command({"import", data.Exchange("new.csv"), "--dry-run"});
        EXPECT_EQ(preview.exitCode, 0) << preview.err;
        EXPECT_EQ(preview.out, "add carol: Enable, Group\nedit alice: Enable, Group\nwould add 1, change 1, 1 unchanged\n");
        EXPECT_EQ(data.Accounts(), kAccounts);

        const ProcessResult made = data.Command({"import", data.Exchange("new.csv")});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        EXPECT_EQ(made.out, "add carol: Enable, Group\nedit alice: Enable, Group\nadded 1, changed 1, 1 unchanged\n");
        // An empty cell empties the key; a column the table leaves out (HomeDir, Password) stays as it was.
        EXPECT_EQ(data.Accounts(), "; the accounts\r\n[USER=alice]\r\nEnable=\r\nGroup=admins\r\nHomeDir=D:\\ftp\\alice\r\n"
                                   "[USER=bob]\r\nPassword=$y$stored\r\nEnable=NO\r\n"
                                   "[USER=carol]\r\nEnable=YES\r\nGroup=students\r\n");
        EXPECT_EQ(AuditLines(data).size(), 2u);
        EXPECT_EQ(Backups(data).size(), 1u) << "one replacement";
    }
    // One bad row among good ones: every bad row named, nothing written.
    const struct {
        std::string text;
        std::string says;
    } refused[] = {
        {table + "\"bad]name\",g,YES\r\n", "refused: line 5, bad]name: the name holds \"]\", a line break or a NUL character\n"},
        {table + "dave,g,YES\r\nDave,h,NO\r\n", "refused: line 6, Dave: the table gives this account twice (first at 5)\n"},
        {"UserName,Password\r\ncarol,clear text\r\n", "refused: line 2, carol: the Password is no password hash"},
        {table + "erin," + std::string(4097, 'g') + ",YES\r\n", "refused: line 5, erin: the value of Group is longer than 4096"},
    };
    for (const auto& c : refused) {
        const CliData data;
        WriteTextFile(data.Exchange("bad.csv"), c.text);
        const ProcessResult result = data.Command({"import", data.Exchange("bad.csv")});
        EXPECT_EQ(result.exitCode, 1) << c.says;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.says)) << result.err;
        EXPECT_TRUE(result.err.ends_with("nothing was imported: 1 row is refused\n")) << result.err;
        EXPECT_EQ(data.Accounts(), kAccounts) << c.says;
        EXPECT_TRUE(AuditLines(data).empty());
        EXPECT_TRUE(Backups(data).empty());
    }
    // What is no table at all is refused as a whole.
    const struct {
        std::string text;
        std::string says;
    } unreadable[] = {
        {"Group,Enable\r\nx,YES\r\n", "UserName"},
        {"UserName,Colour\r\nx,red\r\n", "Colour"},
        {"UserName,Group\r\nx\r\n", "Line 2 has 1 fields, the header 2"},
        {"UserName,Group\r\n\"x,g\r\n", "Line 2 is no CSV"},
        {"[{\"UserName\":1}]", "item 1"},
        {"[{\"UserName\":\"x\"", "JSON"},
    };
    for (const auto& c : unreadable) {
        const CliData data;
        WriteTextFile(data.Exchange("bad.txt"), c.text);
        const ProcessResult result = data.Command({"import", data.Exchange("bad.txt")});
        EXPECT_EQ(result.exitCode, 1) << c.text;
        EXPECT_TRUE(Holds(result.err, c.says)) << c.text << "\n" << result.err;
        EXPECT_EQ(data.Accounts(), kAccounts) << c.text;
    }
}

TEST(AccountsCommand, Utf8IsConvertedToTheCodePageAndWhatItCannotHoldRefused) {
    const CliData data;
    const ProcessResult added = data.Command({"--encoding", "utf-8", "add", "M\xC3\xBCller", "Group=\xE2\x82\xAC"});
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(added.out, "add M\xC3\xBCller: Enable, Group\n");
    EXPECT_TRUE(data.Accounts().ends_with("[USER=M\xFCller]\r\nEnable=YES\r\nGroup=\x80\r\n")) << data.Accounts();
    EXPECT_EQ(data.Command({"list", "--find", "ller"}).out, "M\xFCller\n") << "bytes as stored without --encoding";
    EXPECT_EQ(data.Command({"--encoding", "utf-8", "list", "--format", "json", "--find", "ller"}).out, "[\"M\xC3\xBCller\"]\n");

    const std::string before = data.Accounts();
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--encoding", "utf-8", "add", "\xC5\x81ukasz"},
             {"--encoding", "utf-8", "set", "alice", "Group=\xD0\x98\xD0\xB2"},
             {"--encoding", "utf-8", "add", "bad\xFF"}}) {
        const ProcessResult refused = data.Command(arguments);
        EXPECT_EQ(refused.exitCode, 1) << arguments[3];
        EXPECT_TRUE(Holds(refused.err, "which the account file's code page cannot hold")) << refused.err;
        EXPECT_EQ(data.Accounts(), before);
    }
}

TEST(AccountsCommand, HistoryBackupsAndRestore) {
    const CliData data;
    ASSERT_EQ(data.Command({"disable", "alice"}).exitCode, 0);
    ASSERT_EQ(data.Command({"add", "carol", "Group=g"}).exitCode, 0);
    const std::string user = ThisAccount();

    const ProcessResult history = data.Command({"history", "--limit", "1"});
    EXPECT_TRUE(std::regex_match(history.out, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\t)" + user +
                                                         R"(\tlocal\tadd\tcarol\tEnable,Group\n)")))
        << history.out;
    const ProcessResult backups = data.Command({"backups"});
    const std::vector<std::string> names = Backups(data);
    ASSERT_EQ(names.size(), 2u);
    // Newest first; the oldest is the file as it was before both changes.
    const std::string oldest = backups.out.substr(backups.out.rfind('\n', backups.out.size() - 2) + 1);
    EXPECT_TRUE(std::regex_match(oldest, std::regex(R"(morvane\.ini\.\d{8}T\d{6}Z(-\d+)?\.bak\t\S+\t)" +
                                                   std::to_string(kAccounts.size()) + "\n")))
        << backups.out;
    const std::string backup = oldest.substr(0, oldest.find('\t'));

    const std::string now = data.Accounts();
    const ProcessResult preview = data.Command({"restore", backup, "--dry-run"});
    EXPECT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_EQ(preview.out, "edit alice: Enable\ndelete carol: Enable, Group\n");
    EXPECT_EQ(data.Accounts(), now);

    const ProcessResult restored = data.Command({"restore", backup});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(restored.out, "edit alice: Enable\ndelete carol: Enable, Group\nrestored " + backup + "\n");
    EXPECT_EQ(data.Accounts(), kAccounts);
    EXPECT_EQ(Backups(data).size(), 3u) << "the restore is backed up as every change";
    EXPECT_TRUE(Holds(data.Command({"history", "--limit", "1"}).out, "\tlocal\trestore\t")) << data.Command({"history"}).out;

    const ProcessResult again = data.Command({"restore", backup});
    EXPECT_EQ(again.out, "nothing changed: the account file holds that backup already\n");
    EXPECT_EQ(Backups(data).size(), 3u);

    for (const std::string name : {"../morvane.ini", "audit.log", "morvane.ini.99991231T000000Z.bak"}) {
        const ProcessResult refused = data.Command({"restore", name});
        EXPECT_EQ(refused.exitCode, 1) << name;
        EXPECT_EQ(data.Accounts(), kAccounts) << name;
    }
}

TEST(AccountsCommand, CheckSaysWhatWorksAndWhatToDoAboutWhatDoesNot) {
    CliData data;
    std::filesystem::copy_file(MORVANE_TOOLS_DIR "/makepass", data.ProgramFolder() + "/makepass.pif",
                               std::filesystem::copy_options::overwrite_existing);
    testing_support::MakeFolders(data.Root() + "/c/temp");
    const ProcessResult good = data.Command({"check"});
    EXPECT_EQ(good.exitCode, 0) << good.out;
    for (const std::string line :
         {"ok    configuration: c:\\morvanewww\\morvaneWWW.ini (Location D:\\ftp\\, Extras on, Backups 20)\n",
          "ok    account file: D:\\ftp\\morvane.ini read, 2 accounts\n", "ok    upload folder: ",
          "ok    password program: c:\\morvanewww\\makepass.pif answers with a hash ($"})
        EXPECT_TRUE(Holds(good.out, line)) << line << "\n" << good.out;
    EXPECT_FALSE(Holds(good.out, "FAIL"));
    EXPECT_EQ(testing_support::FileNames(data.Root() + "/d/ftp"), (std::vector<std::string>{"morvane.ini", "morvane.ini.lock"}))
        << "trials leave nothing but the lock file every change uses";
    EXPECT_FALSE(data.ExchangeFilesLeft());

    std::filesystem::remove_all(data.Root() + "/c/temp");
    data.InstallProgram(kStubProgram); // answers what is no hash
    const ProcessResult bad = data.Command({"check"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(Holds(bad.out, "FAIL  upload folder: ")) << bad.out;
    EXPECT_TRUE(Holds(bad.out, "make the folder temp at the root of the drive")) << bad.out;
    EXPECT_TRUE(Holds(bad.out, "FAIL  password program: ")) << bad.out;
    EXPECT_TRUE(Holds(bad.out, "ok    account file: ")) << bad.out;
}

TEST(AccountsCommand, AChangeWhileAPagesFormIsOpenIsMergedWithItOrConflicts) {
    {
        // The same key: a conflict, nothing written, both values shown.
        const CliData data;
        PostedForm form = FormAt(data, "edit=alice");
        ASSERT_EQ(data.Command({"set", "alice", "Group=from-the-script"}).exitCode, 0);
        const std::string changed = data.Accounts();
        form.Set("Group", "from-the-page");
        const std::string page = data.Post(form.Body()).out;
        EXPECT_TRUE(Holds(page, "some keys you changed were changed there too, to other values: nothing was written.")) << page;
        EXPECT_TRUE(Holds(page, "<TD><LABEL FOR=\"ChoiceGroup\">Group</LABEL></TD><TD>from-the-script</TD><TD>from-the-page</TD>"))
            << page;
        EXPECT_EQ(data.Accounts(), changed);
        EXPECT_EQ(AuditLines(data).size(), 1u);
    }
    {
        // Another key: both kept.
        const CliData data;
        PostedForm form = FormAt(data, "edit=alice");
        ASSERT_EQ(data.Command({"set", "alice", "Group=from-the-script"}).exitCode, 0);
        form.Set("Access9", "D:\\page,RL");
        EXPECT_TRUE(Holds(data.Post(form.Body()).out, "and kept: Group."));
        EXPECT_TRUE(Holds(data.Accounts(), "Group=from-the-script\r\n")) << data.Accounts();
        EXPECT_TRUE(Holds(data.Accounts(), "Access9=D:\\page,RL\r\n")) << data.Accounts();
        EXPECT_EQ(AuditLines(data).size(), 2u);
    }
}

} // namespace

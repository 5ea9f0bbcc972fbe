// Whole runs of the extras' posts (Extras=YES): adding, editing and deleting
// through the forms the pages make, what is refused (an existing name, a
// deletion page made before another change, mistakes in the input, characters
// the account file cannot hold, hand-made fields, posts from other sites) with nothing written, and what every change leaves: a
// line in the audit log and a backup of the file it replaced.
#include "tests/process/extras_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

namespace {

using admin_testing::DataFolder;
using admin_testing::ErrorPage;
using admin_testing::kStage;
using admin_testing::kStubProgram;
using extras_testing::ExtrasPageHeader;
using extras_testing::AuditFieldsAfterTime;
using extras_testing::AuditLines;
using extras_testing::AuditLogPath;
using extras_testing::Backups;
using extras_testing::FormAt;
using extras_testing::Holds;
using extras_testing::PostedForm;
using testing_support::FileExists;
using testing_support::ReadTextFile;
using testing_support::WriteTextFile;

const std::vector<std::string> kClient = {"REMOTE_USER=admin", "REMOTE_ADDR=10.0.0.7"};

// A data folder with the extras on, an account file, and a password program
// that notes when it runs (and hashes as kStubProgram when `hashing`).
struct ExtrasData : DataFolder {
    // The steps run in a fixed order: extras on (plus any extra settings lines), then the account
    // file, then the program. The program's first line drops a file named "ran" in its folder.
    // When `hashing` is false that marker line is all it does, so only tests that type no
    // password, or expect a refusal, use that form.
    explicit ExtrasData(const std::string& accounts, bool hashing = false, const std::string& settings = "") {
        EnableExtras(settings);
        WriteAccounts(accounts);
        InstallProgram("echo ran > ran\n" + (hashing ? kStubProgram : std::string()));
    }
    // True once the password program has run at least once for this folder. Refusal tests use it
    // to show that bad input never reached the hashing step.
    bool ProgramRan() const { return FileExists(ProgramFolder() + "/ran"); }
    // Posts with kClient and returns only the program's output. That output starts with the
    // headers, so status and page are checked on one string.
    std::string Submit(const PostedForm& form) const { return Post(form.Body(), kClient).out; }
};

TEST(ExtrasAdd, WritesTheKeysGivenAndRecordsTheAddition) {
    const std::string before = "; accounts\r\n[USER=bob]\r\nGroup=b\r\n";
    ExtrasData data(before, true);
    PostedForm form = FormAt(data, "view=add");
    // The name is padded with blanks and the password holds a space. The file must get the trimmed
    // name and the whole password, passed to the stub as "$HASHED$pw 1".
    form.Set("UserName", " carol ").Set("Password", "pw 1").Set("PasswordAgain", "pw 1").Set("Group", "staff");
    form.Set("HideHidden", "YES").Set("Access10", "D:\\pub,RL");
    const std::string page = data.Submit(form);
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Account Added"))) << page;
    EXPECT_TRUE(Holds(page, "<P>The account <B>carol</B> was added.</P>")) << page;
    // The old bytes stay first and the new section is appended. Flags that were not typed still
    // get their default NO. Password is written right after Enable, which is not the order the
    // fields were set in.
    EXPECT_EQ(data.Accounts(), before + "[USER=carol]\r\nEnable=YES\r\nPassword=$HASHED$pw 1\r\nGroup=staff\r\n"
                                        "HideHidden=YES\r\nRelPaths=NO\r\nAlwaysAllowLogin=NO\r\nOneLoginPerIP=NO\r\n"
                                        "RatiosEnable=NO\r\nQuotaEnable=NO\r\nAccess10=D:\\pub,RL\r\n");
    const std::vector<std::string> log = AuditLines(data);
    ASSERT_EQ(log.size(), 1u);
    // Each log line starts with a UTC time to the second, ending in Z, and then a tab.
    EXPECT_TRUE(std::regex_match(log[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\t.*)"))) << log[0];
    // After the time come the user, the address, the action, the account name and the keys
    // written, in file order. The log names the Password key but never its value.
    EXPECT_EQ(AuditFieldsAfterTime(log[0]), "admin\t10.0.0.7\tadd\tcarol\tEnable,Password,Group,HideHidden,RelPaths,"
                                            "AlwaysAllowLogin,OneLoginPerIP,RatiosEnable,QuotaEnable,Access10");
    const std::vector<std::string> backups = Backups(data);
    ASSERT_EQ(backups.size(), 1u);
    // The backup is named after the account file plus a compact UTC stamp. It holds the bytes
    // exactly as they were before the change.
    EXPECT_TRUE(std::regex_match(backups[0], std::regex(R"(morvane\.ini\.\d{8}T\d{6}Z\.bak)"))) << backups[0];
    EXPECT_EQ(ReadTextFile(data.Root() + "/d/ftp/" + backups[0]), before);
    // No temporary file from replacing the account file may remain after a successful change.
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

TEST(ExtrasAdd, ANameThatExistsIsRefusedWithALinkToThatAccount) {
    const std::string before = "[USER=alice]\r\n[user=Bob]\r\nGroup=b\r\n";
    // Existing names are matched without regard to case and after dropping surrounding blanks and
    // tabs. The section header "[user=Bob]" counts even in lowercase, and the link uses the
    // spelling stored in the file.
    for (const std::string name : {"bob", "BOB", " Bob\t"}) {
        ExtrasData data(before);
        PostedForm form = FormAt(data, "view=add");
        form.Set("UserName", name).Set("Group", "typed <kept>").Set("Password", "p").Set("PasswordAgain", "p");
        const std::string page = data.Submit(form);
        EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Add User", "409 Conflict"))) << page;
        EXPECT_TRUE(Holds(page, "<LI ID=\"mistake-1\">An account named <a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=Bob\">"
                                "Bob</a> exists already"))
            << name << "\n" << page;
        // The 409 page carries the add form again. The typed group must come back intact after
        // HTML escaping, and the password must not come back.
        const PostedForm again(page);
        EXPECT_EQ(again["Action"], "add") << "the add form again";
        EXPECT_EQ(again["Group"], "typed <kept>");
        EXPECT_EQ(again["Password"], "");
        EXPECT_EQ(data.Accounts(), before) << name;
        // The conflict is found before any hashing, so the program never ran.
        EXPECT_FALSE(data.ProgramRan()) << name;
        EXPECT_EQ(AuditLines(data), std::vector<std::string>{}) << name;
        EXPECT_EQ(Backups(data), std::vector<std::string>{}) << name;
    }
}

TEST(ExtrasEdit, WritesOnlyTheKeysThatDifferFromWhatTheFormShowed) {
    // The file covers awkward cases: a spaced "Group = staff", an empty RelPaths, an unknown
    // Custom key, and a blank line before the next section.
    const std::string before = "[USER=bob]\r\nPassword=$y$kept\r\nEnable=NO\r\nGroup = staff\r\nRelPaths=\r\n"
                               "Custom=x\r\n\r\n[USER=carol]\r\n";
    ExtrasData data(before);
    PostedForm form = FormAt(data, "edit=bob");
    form.Set("Group", "admins").Set("Access2", "D:\\x,RL").Set("OneLoginPerIP", "YES");
    // Posted without kClient, so the audit line below has empty user and address fields.
    std::string page = data.Post(form.Body()).out;
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Account Changed"))) << page;
    // The changed keys are reported in the order they are written. Group is rewritten in place and
    // keeps its " = " spacing. The new keys are appended to the section ahead of its blank line.
    EXPECT_TRUE(Holds(page, "<P>The account <B>bob</B> was changed: Group, OneLoginPerIP, Access2.</P>")) << page;
    // RelPaths showed its default NO and HideHidden had none: neither is written.
    const std::string after = "[USER=bob]\r\nPassword=$y$kept\r\nEnable=NO\r\nGroup = admins\r\nRelPaths=\r\n"
                              "Custom=x\r\nOneLoginPerIP=YES\r\nAccess2=D:\\x,RL\r\n\r\n[USER=carol]\r\n";
    EXPECT_EQ(data.Accounts(), after);
    EXPECT_FALSE(data.ProgramRan()) << "no password typed";
    ASSERT_EQ(AuditLines(data).size(), 1u);
    EXPECT_EQ(AuditFieldsAfterTime(AuditLines(data)[0]), "\t\tedit\tbob\tGroup,OneLoginPerIP,Access2");

    // The same form saved again unchanged writes nothing, and records nothing.
    page = data.Post(FormAt(data, "edit=bob").Body()).out;
    // A fresh form posted as shown changes nothing. It adds no log line and no second backup; the
    // one backup is still the one from the first save.
    EXPECT_TRUE(Holds(page, "<P>The account <B>bob</B> was not changed: the form held no change.</P>")) << page;
    EXPECT_EQ(data.Accounts(), after);
    EXPECT_EQ(AuditLines(data).size(), 1u);
    EXPECT_EQ(Backups(data).size(), 1u);
}

TEST(ExtrasEdit, ANewPasswordIsHashedAndOnlyItsKeyIsNamedInTheLog) {
    ExtrasData data("[USER=bob]\r\nPassword=$y$old\r\nGroup=g\r\n", true);
    PostedForm form = FormAt(data, "edit=bob");
    form.Set("Password", "s3cret word").Set("PasswordAgain", "s3cret word");
    // Only the Password key is reported, because Group was posted as shown.
    EXPECT_TRUE(Holds(data.Submit(form), "was changed: Password.</P>"));
    // The old hash line is replaced in place by the stub's output.
    EXPECT_EQ(data.Accounts(), "[USER=bob]\r\nPassword=$HASHED$s3cret word\r\nGroup=g\r\n");
    const std::string log = ReadTextFile(AuditLogPath(data));
    EXPECT_TRUE(log.ends_with("\tedit\tbob\tPassword\r\n")) << log;
    // Neither the typed password nor anything of the stored hash may reach the log.
    EXPECT_FALSE(Holds(log, "s3cret")) << log;
    EXPECT_FALSE(Holds(log, "HASHED")) << log;
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

// Edits made from a form older than the account are merged: extras_merge_test.cpp.
TEST(ExtrasDelete, APageMadeBeforeAnotherChangeIsRefusedAndSaysWhatChanged) {
    const std::string before = "[USER=alice]\r\n[USER=bob]\r\nPassword=$y$old\r\nGroup=staff\r\n[USER=carol]\r\n";
    // Each case pairs a rewrite made by someone else with the text the refusal must show. A
    // changed value shows its old and new columns. A new password shows no values at all. An added
    // key shows an empty old column. A comment line inside the section counts as a change even
    // though no key differs. A section that is gone gets its own message.
    const struct {
        std::string meanwhile; // the account file as another change left it
        std::string says;
    } cases[] = {
        {"[USER=alice]\r\n[USER=bob]\r\nPassword=$y$old\r\nGroup=admins\r\n[USER=carol]\r\n",
         "<TR><TD>Group</TD><TD>staff</TD><TD>admins</TD></TR>"},
        {"[USER=alice]\r\n[USER=bob]\r\nPassword=$y$new\r\nGroup=staff\r\n[USER=carol]\r\n",
         "<TR><TD>Password</TD><TD COLSPAN=\"2\">a new password was set</TD></TR>"},
        {"[USER=alice]\r\n[USER=bob]\r\nPassword=$y$old\r\nGroup=staff\r\nEnable=YES\r\n[USER=carol]\r\n",
         "<TR><TD>Enable</TD><TD></TD><TD>YES</TD></TR>"},
        {"[USER=alice]\r\n[USER=bob]\r\nPassword=$y$old\r\n; a note\r\nGroup=staff\r\n[USER=carol]\r\n",
         "lines of the account that the form does not show"},
        {"[USER=alice]\r\n[USER=carol]\r\n", "There is no account <B>bob</B> any more"},
    };
    for (const auto& c : cases) {
        ExtrasData data(before);
        // The form is taken before the rewrite, so its version belongs to `before`.
        const PostedForm form = FormAt(data, "delete=bob");
        // Stands in for another change landing between making the page and posting it.
        data.WriteAccounts(c.meanwhile);
        const std::string page = data.Submit(form);
        EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Not Saved", "409 Conflict"))) << c.says << page;
        EXPECT_TRUE(Holds(page, c.says)) << c.says << page;
        // Only the cases where the account still exists get the "changed by someone else" notice
        // and the reload link.
        if (c.says.starts_with("<TR>") || c.says.starts_with("lines")) {
            EXPECT_TRUE(Holds(page, "The account <B>bob</B> was changed by someone else after your page was made; "
                                    "nothing was written."))
                << page;
            EXPECT_TRUE(Holds(page, "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=bob\">Reload the account</a>"));
        }
        // Nothing written: the file stays as the other change left it.
        EXPECT_EQ(data.Accounts(), c.meanwhile) << c.says;
        EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
    }
}

TEST(ExtrasEdit, OfChangesMadeFromTheSameFormAtOnceExactlyOneIsWritten) {
    // Each waits for the password program, so that all have passed the first
    // look before the first one writes: the check under the lock decides.
    ExtrasData data("[USER=ivy]\r\nGroup=start\r\n");
    // Each edit posts a password, and the program sleeps half a second before hashing. That keeps
    // every edit inside its password step while the others start. The deletion types no password.
    data.InstallProgram("/bin/sleep 0.5\n" + kStubProgram);
    const PostedForm form = FormAt(data, "edit=ivy");
    constexpr int kEdits = 3;
    // Three slots for the edits and one more, at index kEdits, for the deletion.
    std::vector<std::string> pages(kEdits + 1);
    std::vector<std::thread> posts;
    for (int n = 0; n < kEdits; ++n)
        posts.emplace_back([&, n] {
            // Each thread works on its own copy, so no thread's Set touches the shared form. All
            // copies still carry the same version.
            PostedForm mine = form;
            mine.Set("Group", std::string("g") + std::to_string(n)).Set("Password", "pw").Set("PasswordAgain", "pw");
            pages[static_cast<size_t>(n)] = data.Submit(mine);
        });
    // The deletion page is fetched and posted inside its own thread, racing the edits.
    posts.emplace_back([&] { pages[kEdits] = data.Submit(FormAt(data, "delete=ivy")); });
    for (auto& post : posts) post.join();
    int written = 0;
    // Every page that does not report a write must be the 409 "Not Saved" page; no other outcome
    // is allowed.
    for (const std::string& page : pages) {
        if (Holds(page, "Account Changed") || Holds(page, "Account Deleted")) ++written;
        else EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Not Saved", "409 Conflict"))) << page;
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(AuditLines(data).size(), 1u);
    const std::string after = data.Accounts();
    // Either the deletion won, removing the only section and leaving an empty file, or exactly one
    // edit won. A winning edit shows as its group g0, g1 or g2 with the hashed password appended.
    EXPECT_TRUE(after == "" || std::regex_match(after, std::regex("\\[USER=ivy\\]\r\nGroup=g[0-2]\r\nPassword=\\$HASHED\\$pw\r\n")))
        << after;
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

TEST(ExtrasMistakes, AMistakeInTheInputGetsTheFormAgainWithWhatWasTyped) {
    // One field is set to a bad value per case, with the exact mistake text expected for it.
    const struct {
        std::string field;
        std::string value;
        std::string message;
    } cases[] = {
        {"UserName", "", "Type a name for the account."},
        {"UserName", " \t ", "Type a name for the account."},
        {"UserName", "a]b", "The name may not hold &quot;]&quot;, a line break or a NUL character."},
        {"UserName", "a\tb", "The name may not hold a control character (such as a TAB): no link to the account could carry it."},
        {"UserName", "bell\x07", "The name may not hold a control character (such as a TAB): no link to the account could carry it."},
        {"UserName", "\xc2\xa0" "bob", "The name may not begin or end with a no-break space: the FTP server may take it for a blank."},
        {"UserName", std::string(256, 'n'), "The name is longer than 255 characters."},
        {"Group", "a\r\n[USER=x]", "The value of Group may not hold a line break or a NUL character."},
        {"Access1", std::string(4097, 'a'), "The value of Access1 is longer than 4096 characters."},
        {"PasswordAgain", "other", "The two passwords differ: type the same password in both fields."},
        {"Password", std::string(512, 'p'), "The password is longer than 511 characters."},
    };
    // Every case starts from a file with one other account, so the added name never clashes.
    const std::string before = "[USER=bob]\r\n";
    for (const auto& c : cases) {
        ExtrasData data(before);
        PostedForm form = FormAt(data, "view=add");
        // A valid add form is built first, and only the case's field is then spoiled. That way
        // each page reports that one mistake.
        form.Set("UserName", "newbie").Set("Group", "typed <kept>").Set("Password", "pw").Set("PasswordAgain", "pw");
        form.Set(c.field, c.value);
        // The over-long password goes into both fields, so the length mistake is reported rather
        // than a mismatch.
        if (c.field == "Password") form.Set("PasswordAgain", c.value);
        const std::string page = data.Submit(form);
        EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Add User", "400 Bad Request"))) << c.message << page;
        EXPECT_TRUE(Holds(page, "<P><B>Nothing was written. Please correct this and save again:</B></P>")) << c.message;
        // Each mistake is its own list item ending in CRLF, so this pins the exact wording.
        EXPECT_TRUE(Holds(page, "\">" + c.message + "\r\n")) << c.message << page;
        // Every mistake page also says that passwords are not shown again.
        EXPECT_TRUE(Holds(page, "\">Passwords are not shown again: type the password in both fields once more."));
        const PostedForm again(page);
        // Cases on other fields keep "newbie". A name of only blanks comes back empty. Any other
        // refused name comes back as typed, so "a]b" returns as "a]b".
        EXPECT_EQ(again["UserName"], c.field != "UserName" ? "newbie" : c.value == " \t " ? "" : c.value) << c.message;
        EXPECT_EQ(again["Group"], c.field == "Group" ? c.value : "typed <kept>") << c.message;
        EXPECT_EQ(again["Password"], "");
        EXPECT_FALSE(Holds(page, "An internal error")) << c.message;
        EXPECT_EQ(data.Accounts(), before) << c.message;
        // No refusal reaches the password program.
        EXPECT_FALSE(data.ProgramRan()) << c.message;
        EXPECT_EQ(AuditLines(data), std::vector<std::string>{}) << c.message;
    }
}

TEST(ExtrasMistakes, TheEditFormAgainStillCarriesTheVersionItWasMadeFrom) {
    ExtrasData data("[USER=bob]\r\nGroup=g\r\n", true);
    PostedForm form = FormAt(data, "edit=bob");
    // A group change is paired with passwords that differ, so the save is refused.
    form.Set("Group", "new").Set("Password", "one").Set("PasswordAgain", "two");
    PostedForm again(data.Submit(form));
    EXPECT_EQ(again["Action"], "edit");
    // The form sent back keeps the version of the original page. The next save is therefore still
    // checked against the file as that page saw it, and that file has not changed.
    EXPECT_EQ(again["Version"], form["Version"]);
    EXPECT_EQ(again["Group"], "new");
    EXPECT_EQ(data.Accounts(), "[USER=bob]\r\nGroup=g\r\n");
    again.Set("Password", "two").Set("PasswordAgain", "two");
    // Password is listed before Group. In the file, Group is rewritten in place and Password is
    // appended after it.
    EXPECT_TRUE(Holds(data.Submit(again), "was changed: Password, Group."));
    EXPECT_EQ(data.Accounts(), "[USER=bob]\r\nGroup=new\r\nPassword=$HASHED$two\r\n");
}

TEST(ExtrasForged, FieldsOnlyAHandMadePostGetsWrongEndWithTheErrorPage) {
    const std::string before = "[USER=bob]\r\nGroup=g\r\n";
    // Builds the whole expected output for a refusal: status line, then the error page with error
    // 5 and the reason. The result is compared exactly, so no form comes back.
    const auto refused = [](const std::string& what) {
        return "Status: 400 Bad Request\r\n" + ErrorPage(kStage, "Error: 5 - The form " + what +
                                     ": it was not made by this program; the account file was not changed");
    };
    // The cases cover unknown actions (including one differing only in case), versions that are
    // empty or not the page's own, shown values holding CR or LF, and text outside the code page
    // in a shown value or in the name on a delete form.
    const struct {
        std::string query; // of the page whose form is posted
        std::string field; // set to `value` ("" for none)
        std::string value;
        std::string page;
    } cases[] = {
        {"edit=bob", "Action", "rename", refused("asks for an action this program does not know")},
        {"edit=bob", "Action", "Delete", refused("asks for an action this program does not know")},
        {"edit=bob", "Version", "", refused("carries no account version")},
        {"edit=bob", "Version", "0123456789ABCDEF", refused("carries no account version")},
        {"delete=bob", "Version", "12345", refused("carries no account version")},
        {"edit=bob", "ShownGroup", "a\rb", refused("carries a value holding a line break")},
        {"delete=bob", "ShownAccess3", "a\nb", refused("carries a value holding a line break")},
        {"edit=bob", "ShownGroup", "\xC5\x81", refused("carries a text the account file's code page cannot hold")},
        {"delete=bob", "UserName", "b\xC5\x81", refused("carries a text the account file's code page cannot hold")},
    };
    for (const auto& c : cases) {
        ExtrasData data(before);
        PostedForm form = FormAt(data, c.query);
        form.Set(c.field, c.value);
        // Whole-output equality: a refused post may not also show a form or a partial page.
        EXPECT_EQ(data.Submit(form), c.page) << c.query << " " << c.field;
        EXPECT_EQ(data.Accounts(), before);
        EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
    }
}

TEST(ExtrasOrigin, EveryFormOfTheExtrasIsAcceptedOnlyFromThisSite) {
    const std::string before = "[USER=bob]\r\nGroup=g\r\n";
    // Status 403 with error 70, the same for every form and every header set below.
    const std::string refused = "Status: 403 Forbidden\r\n" + ErrorPage(
        kStage, "Error: 70 - The form was not posted from a page of this web site; the account file was not changed");
    for (const std::string query : {"view=add", "edit=bob", "delete=bob"}) {
        // One set has an origin from another site, one a cross-site fetch header, and one only the
        // Host header. The last is refused too, so having neither header does not count as coming
        // from this site.
        for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
                 {"HTTP_HOST=127.0.0.1:8080", "HTTP_ORIGIN=http://evil.example"},
                 {"HTTP_HOST=127.0.0.1:8080", "HTTP_SEC_FETCH_SITE=cross-site"},
                 {"HTTP_HOST=127.0.0.1:8080"}}) {
            ExtrasData data(before);
            PostedForm form = FormAt(data, query);
            // Each form carries a real change, so the refusal is not merely "nothing to do".
            if (query == "view=add") form.Set("UserName", "mallory");
            if (query == "edit=bob") form.Set("Group", "evil");
            EXPECT_EQ(data.PostWithHeaders(form.Body(), headers).out, refused) << query;
            EXPECT_EQ(data.Accounts(), before) << query;
            EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
        }
    }
}

TEST(ExtrasDelete, RemovesTheAccountsSectionWholeAndNothingElse) {
    // The file starts with a byte-order mark and a head comment and key before any section. The
    // section header has a trailing note, and there is an inner comment, a blank line, and a last
    // line without a line break.
    const std::string before = "\xEF\xBB\xBF; head\r\nk=v\r\n[USER=alice]\r\nGroup=a\r\n[USER=bob] ;note\r\n"
                               "Password=$y$x\r\n; his comment\r\nGroup=b\r\n\r\n[USER=carol]\r\nGroup=c";
    ExtrasData data(before);
    // The name is asked for in another case; the page and log use the stored spelling.
    const PostedForm form = FormAt(data, "delete=BOB");
    const std::string page = data.Submit(form);
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Account Deleted"))) << page;
    EXPECT_TRUE(Holds(page, "<P>The account <B>bob</B> was deleted.</P>")) << page;
    // The whole section goes: its header note, inner comment and trailing blank line. The head and
    // the unterminated last line stay byte for byte.
    EXPECT_EQ(data.Accounts(), "\xEF\xBB\xBF; head\r\nk=v\r\n[USER=alice]\r\nGroup=a\r\n[USER=carol]\r\nGroup=c");
    ASSERT_EQ(AuditLines(data).size(), 1u);
    // The log lists the keys the deleted section held, not its comment lines.
    EXPECT_EQ(AuditFieldsAfterTime(AuditLines(data)[0]), "admin\t10.0.0.7\tdelete\tbob\tPassword,Group");
    ASSERT_EQ(Backups(data).size(), 1u);
    EXPECT_EQ(ReadTextFile(data.Root() + "/d/ftp/" + Backups(data)[0]), before);

    // The same page posted again finds no account to delete.
    EXPECT_TRUE(Holds(data.Submit(form), "There is no account <B>bob</B> any more"));
    EXPECT_TRUE(Holds(data.Get("edit=bob").out, "Sorry, there is no account named <B>bob</B>."));
    EXPECT_EQ(AuditLines(data).size(), 1u);
}

TEST(ExtrasDelete, OfTwoSectionsOfOneNameTheFirstGoesAndTheOtherBecomesTheAccount) {
    // Two sections have the same name in different cases, with another account between them.
    ExtrasData data("[USER=bob]\r\nGroup=1\r\n[USER=x]\r\n[user=BOB]\r\nGroup=2\r\n");
    EXPECT_TRUE(Holds(data.Submit(FormAt(data, "delete=bob")), "was deleted."));
    // Only the first section goes. The later "[user=BOB]" then answers for the name, so the edit
    // form shows Group 2.
    EXPECT_EQ(data.Accounts(), "[USER=x]\r\n[user=BOB]\r\nGroup=2\r\n");
    EXPECT_EQ(FormAt(data, "edit=bob")["Group"], "2");
}

// The inode of a file.
ino_t Inode(const std::string& path) {
    // Returns 0 when stat fails, so a missing file never matches a real inode.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_ino;
}

TEST(ExtrasBackups, EachChangeKeepsTheFileItReplacedAndOnlyTheNewestAreKept) {
    // Backups=3. Five edits each back up the file before them, from g0 through g4, so only the
    // newest three (g2, g3 and g4) may remain.
    ExtrasData data("[USER=bob]\r\nGroup=g0\r\n", false, "Backups=3\r\n");
    for (int n = 1; n <= 5; ++n) {
        PostedForm form = FormAt(data, "edit=bob");
        form.Set("Group", std::string("g") + std::to_string(n));
        ASSERT_TRUE(Holds(data.Submit(form), "was changed: Group.")) << n;
    }
    const std::vector<std::string> backups = Backups(data);
    ASSERT_EQ(backups.size(), 3u);
    std::set<std::string> kept;
    for (const std::string& name : backups) {
        // A "-N" suffix is allowed, for backups that fall within the same second.
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(morvane\.ini\.\d{8}T\d{6}Z(-[1-9]\d*)?\.bak)"))) << name;
        kept.insert(ReadTextFile(data.Root() + "/d/ftp/" + name));
    }
    EXPECT_EQ(kept, (std::set<std::string>{"[USER=bob]\r\nGroup=g2\r\n", "[USER=bob]\r\nGroup=g3\r\n",
                                           "[USER=bob]\r\nGroup=g4\r\n"}));
}

// The account file made immutable (chattr +i) while it lives: no rename can
// replace it, as on Windows when the FTP server holds it open. Skipped where
// the file system or the account has no such flag.
class ImmutableFile {
public:
    // Opens read-only only to reach the flags. The immutable bit is added to the flags read, and
    // set_ is true only if the set call succeeded.
    explicit ImmutableFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
        flags |= FS_IMMUTABLE_FL;
        set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Clears the bit only if this object set it, re-reading the flags first. That lets the test
    // folder be removed afterwards.
    ~ImmutableFile() {
        int flags = 0;
        if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            (void)::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // Not copyable: a copy would close the same descriptor twice and clear the flag early.
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool Set() const { return set_; }

private:
    // Negative when the open failed; the constructor then leaves set_ false.
    int fd_;
    bool set_ = false;
};

TEST(ExtrasBackups, AChangeTheFileCannotTakeIsRecordedAsFailedAndCostsNoBackup) {
    // Backups=1. The first edit succeeds and leaves one backup, whose name and the file's content
    // are kept for comparison.
    ExtrasData data("[USER=bob]\r\nGroup=g0\r\n", false, "Backups=1\r\n");
    PostedForm form = FormAt(data, "edit=bob");
    form.Set("Group", "g1");
    ASSERT_TRUE(Holds(data.Submit(form), "was changed: Group."));
    const std::vector<std::string> backups = Backups(data);
    ASSERT_EQ(backups.size(), 1u);
    const std::string before = data.Accounts();

    // The flag lives only as long as this object, so the file is freed when the test ends.
    const ImmutableFile immutable(data.AccountFilePath());
    if (!immutable.Set()) GTEST_SKIP() << "no immutable files here";
    form = FormAt(data, "edit=bob");
    form.Set("Group", "g2");
    const std::string page = data.Submit(form);
    // The failure gets the generic error page, not the form again.
    EXPECT_TRUE(page.starts_with(admin_testing::Crlf("Content-type: text/html\n\n<html><head><title>Error in "))) << page;
    EXPECT_TRUE(Holds(page, "Error: 70 - Permission denied")) << page;
    EXPECT_EQ(data.Accounts(), before);
    // The failed write neither adds a backup nor removes the one that Backups=1 would otherwise
    // replace.
    EXPECT_EQ(Backups(data), backups) << "no backup added, none removed";
    const std::vector<std::string> lines = AuditLines(data);
    // The failed attempt has two lines: "edit" is logged before the write, then "edit-failed"
    // after it. So a change's line is on record before the file is touched.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(AuditFieldsAfterTime(lines[1]), "admin\t10.0.0.7\tedit\tbob\tGroup");
    EXPECT_EQ(AuditFieldsAfterTime(lines[2]), "admin\t10.0.0.7\tedit-failed\tbob\tGroup");
    // Only the account file, its backup and the lock file remain.
    EXPECT_EQ(testing_support::FileNames(data.Root() + "/d/ftp"),
              (std::vector<std::string>{"morvane.ini", backups[0], "morvane.ini.lock"}))
        << "no temporary file left";
}

// Twenty names stamped far in the future, each with a suffix, must not count as the newest. With
// Backups=3 they would otherwise push every real backup out.
TEST(ExtrasBackups, NamesTimedInTheFutureOrOfAnotherAccountPushNoBackupOut) {
    ExtrasData data("[USER=bob]\r\nGroup=g0\r\n", false, "Backups=3\r\n");
    const std::string folder = data.Root() + "/d/ftp/";
    std::vector<std::string> planted;
    for (int n = 1; n <= 20; ++n) planted.push_back("morvane.ini.99991231T235959Z-" + std::to_string(n) + ".bak");
    // Timed among real backups, but another account's file (only root can make one here).
    const bool root = ::geteuid() == 0;
    if (root) planted.push_back("morvane.ini.20000101T000000Z.bak");
    for (const std::string& name : planted) WriteTextFile(folder + name, "planted");
    if (root) {
        ASSERT_EQ(::chown((folder + planted.back()).c_str(), 65534, 65534), 0);
    }

    // Four edits back up g0 through g3; the newest three real backups, g1 to g3, must stay.
    for (int n = 1; n <= 4; ++n) {
        PostedForm form = FormAt(data, "edit=bob");
        form.Set("Group", std::string("g").append(std::to_string(n)));
        ASSERT_TRUE(Holds(data.Submit(form), "was changed: Group.")) << n;
    }
    std::set<std::string> kept;
    for (const std::string& name : Backups(data))
        if (std::find(planted.begin(), planted.end(), name) == planted.end()) kept.insert(ReadTextFile(folder + name));
    EXPECT_EQ(kept, (std::set<std::string>{"[USER=bob]\r\nGroup=g1\r\n", "[USER=bob]\r\nGroup=g2\r\n",
                                           "[USER=bob]\r\nGroup=g3\r\n"}));
    // Every planted file is left in place with its content.
    for (const std::string& name : planted) EXPECT_EQ(ReadTextFile(folder + name), "planted") << name;
}

TEST(ExtrasBackups, BackupsAreReadableByTheProgramsAccountAloneWhateverTheFilesModeWas) {
    ExtrasData data("[USER=bob]\r\nGroup=g0\r\n");
    const std::string folder = data.Root() + "/d/ftp/";
    ::chmod(data.AccountFilePath().c_str(), 0644);
    // A backup an earlier release left as a hard link of a world-readable file.
    const std::string older = "morvane.ini.20200101T000000Z.bak";
    WriteTextFile(folder + older, "[USER=bob]\r\nPassword=$y$old\r\n");
    ::chmod((folder + older).c_str(), 0644);
    std::set<ino_t> replaced;
    // The mode is narrowed before each change, and the account file's inode is recorded just
    // before that change replaces it.
    for (const mode_t narrowed : {mode_t{0644}, mode_t{0640}, mode_t{0600}}) {
        ::chmod(data.AccountFilePath().c_str(), narrowed);
        replaced.insert(Inode(data.AccountFilePath()));
        PostedForm form = FormAt(data, "edit=bob");
        form.Set("Group", std::string("g").append(std::to_string(narrowed)));
        ASSERT_TRUE(Holds(data.Submit(form), "was changed: Group.")) << narrowed;
        struct stat info {};
        ASSERT_EQ(::stat(data.AccountFilePath().c_str(), &info), 0);
        // The new account file takes the mode the old one had.
        EXPECT_EQ(info.st_mode & 07777, narrowed) << "the account file keeps its mode";
        // Every backup, including the older world-readable one, ends up at 0600 whatever mode the
        // account file had.
        for (const std::string& name : Backups(data)) {
            ASSERT_EQ(::stat((folder + name).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u) << name << " after the change with mode " << std::oct << narrowed;
        }
    }
    // The program's own versions are kept by hard links, not copied.
    std::set<ino_t> inodes;
    for (const std::string& name : Backups(data))
        if (name != older) inodes.insert(Inode(folder + name));
    EXPECT_EQ(inodes, replaced);
}

TEST(ExtrasBackups, NoneAreMadeWithBackupsZeroNorForANewAccountFile) {
    {
        // Backups=0: the deletion is still logged, but no backup is made.
        ExtrasData data("[USER=bob]\r\n", false, "Backups=0\r\n");
        EXPECT_TRUE(Holds(data.Submit(FormAt(data, "delete=bob")), "was deleted."));
        EXPECT_EQ(Backups(data), std::vector<std::string>{});
        EXPECT_EQ(AuditLines(data).size(), 1u);
    }
    {
        ExtrasData data("");
        // With the file gone, the first add creates it, and there is no old file to back up.
        std::remove(data.AccountFilePath().c_str());
        PostedForm form = FormAt(data, "view=add");
        form.Set("UserName", "first");
        EXPECT_TRUE(Holds(data.Submit(form), "was added."));
        // With no password or group typed, only Enable and the flag defaults are written.
        EXPECT_EQ(data.Accounts(), "[USER=first]\r\nEnable=YES\r\nHideHidden=NO\r\nRelPaths=NO\r\nAlwaysAllowLogin=NO\r\n"
                                   "OneLoginPerIP=NO\r\nRatiosEnable=NO\r\nQuotaEnable=NO\r\n");
        EXPECT_EQ(Backups(data), std::vector<std::string>{});
    }
}

TEST(ExtrasAudit, AChangeWhoseLineCannotBeWrittenIsNotMade) {
    const std::string before = "[USER=bob]\r\nGroup=g\r\n";
    ExtrasData data(before);
    // A folder sits at the log's path, so appending the line fails.
    testing_support::MakeFolders(AuditLogPath(data)); // a folder where the log should be
    PostedForm form = FormAt(data, "edit=bob");
    form.Set("Group", "new");
    const std::string page = data.Submit(form);
    EXPECT_TRUE(page.starts_with(admin_testing::Crlf("Content-type: text/html\n\n<html><head><title>Error in "))) << page;
    // The page names the configured log path, and the reason is given in parentheses.
    EXPECT_TRUE(Holds(page, "The audit log c:\\morvanewww\\audit.log could not be written (")) << page;
    EXPECT_TRUE(Holds(page, "); the account file was not changed</ul>")) << page;
    EXPECT_EQ(data.Accounts(), before);
    // Refused before the file was touched: no backup and no temporary file.
    EXPECT_EQ(testing_support::FileNames(data.Root() + "/d/ftp"),
              (std::vector<std::string>{"morvane.ini", "morvane.ini.lock"}))
        << "no backup and no temporary file left";
}

TEST(ExtrasAudit, TheLogIsRotatedAtTenMegabytesKeepingFiveOlderFiles) {
    // One run with the log one byte short of 10 MiB, one with it at exactly 10,485,760 bytes.
    for (const bool full : {false, true}) {
        ExtrasData data("[USER=bob]\r\nGroup=g\r\n");
        const std::string log = AuditLogPath(data);
        WriteTextFile(log, std::string(10 * 1024 * 1024 - (full ? 0 : 1), 'x'));
        for (int n = 1; n <= 5; ++n) WriteTextFile(log + "." + std::to_string(n), std::string("older ") + std::to_string(n));
        PostedForm form = FormAt(data, "edit=bob");
        form.Set("Group", "new");
        ASSERT_TRUE(Holds(data.Submit(form), "was changed")) << full;
        const std::string now = ReadTextFile(log);
        if (full) {
            // When full, the log is rotated before the append, so the new log holds only the new
            // line.
            EXPECT_TRUE(now.ends_with("\tedit\tbob\tGroup\r\n") && now.find('x') == std::string::npos);
            EXPECT_EQ(ReadTextFile(log + ".1").size(), 10u * 1024 * 1024);
            // The .1 to .4 files move up by one and the old .5 is dropped.
            for (int n = 2; n <= 5; ++n) EXPECT_EQ(ReadTextFile(log + "." + std::to_string(n)), std::string("older ") + std::to_string(n - 1));
        } else {
            // The append starts at the old size, 10,485,759. The log may grow past 10 MiB without
            // being rotated.
            const std::string appended = now.substr(10 * 1024 * 1024 - 1);
            EXPECT_TRUE(std::regex_match(appended, std::regex("[^x\r\n]*\tedit\tbob\tGroup\r\n"))) << appended;
            // Below the limit, the rotated files are untouched.
            for (int n = 1; n <= 5; ++n) EXPECT_EQ(ReadTextFile(log + "." + std::to_string(n)), std::string("older ") + std::to_string(n));
        }
        EXPECT_FALSE(FileExists(log + ".6"));
    }
}

TEST(ExtrasAudit, NoValueCanMakeALineOrAFieldOfItsOwn) {
    ExtrasData data("");
    PostedForm form = FormAt(data, "view=add");
    // A name holds no control character (they are refused); the web server's user may.
    form.Set("UserName", "back\\slash <b>");
    const std::string page = data.Post(form.Body(), {"REMOTE_USER=ad\tmin\r\n2026-01-01T00:00:00Z\tx", "REMOTE_ADDR=::1"}).out;
    ASSERT_TRUE(Holds(page, "was added.")) << page;
    const std::vector<std::string> log = AuditLines(data);
    ASSERT_EQ(log.size(), 1u);
    // In the log, a backslash becomes "\\" and tab, CR and LF become "\t", "\r" and "\n", so each
    // value stays one field on one line. Angle brackets are left as they are.
    EXPECT_TRUE(AuditFieldsAfterTime(log[0]).starts_with(
        "ad\\tmin\\r\\n2026-01-01T00:00:00Z\\tx\t::1\tadd\tback\\\\slash <b>\tEnable,"))
        << log[0];
    const std::string history = data.Get("view=history").out;
    // The history page turns the escapes back into the raw value and HTML-escapes it into table
    // cells. The link percent-encodes the name.
    EXPECT_TRUE(Holds(history, "<TD>ad\tmin\r\n2026-01-01T00:00:00Z\tx</TD><TD>::1</TD><TD>add</TD>"
                               "<TD><a href=\"/cgi-bin/secure/MorvaneWWW.exe?edit=back%5Cslash+%3Cb%3E\">back\\slash "
                               "&lt;b&gt;</a></TD><TD>Enable, HideHidden, RelPaths,"))
        << history;
}

TEST(ExtrasPlainPost, AScriptsPostWithoutAnActionIsStillBackedUpAndRecorded) {
    ExtrasData data("[USER=bob]\r\nGroup=g\r\n");
    const std::string confirmation = "<h1>Add/Update is complete</h1>";
    // With no Action field, a new name is added and a name differing only in case edits the
    // existing account.
    EXPECT_TRUE(Holds(data.Post("UserName=zed&Enable=YES&Group=z", kClient).out, confirmation));
    EXPECT_TRUE(Holds(data.Post("UserName=BOB&Enable=YES&Group=g", kClient).out, confirmation));
    const std::vector<std::string> log = AuditLines(data);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(AuditFieldsAfterTime(log[0]).starts_with("admin\t10.0.0.7\tadd\tzed\tEnable,Group,HomeDir,")) << log[0];
    // The edit lists many keys the post did not send, such as HomeDir, but leaves out Group, which
    // was posted unchanged.
    EXPECT_EQ(AuditFieldsAfterTime(log[1]), "admin\t10.0.0.7\tedit\tbob\tEnable,HomeDir,LoginMesFile,HideHidden,"
                                            "RelPaths,AlwaysAllowLogin,OneLoginPerIP,RatiosEnable,Ratios,RatioUp,"
                                            "RatioDown,RatiosCredit,QuotaEnable,QuotaMaxCurrent,Access1,Access2,"
                                            "Access3,Access4,Access5,Access6,Access7,Access8,Access9,Access10");
    // One backup for each of the two posts.
    EXPECT_EQ(Backups(data).size(), 2u);
}

TEST(ExtrasText, LettersOfTheCodePageAreStoredInItAndOthersAreRefusedNamingFieldAndCharacter) {
    const std::string before = "[USER=bob]\r\nGroup=g\r\n";
    // `typed` is UTF-8. `stored` is the code-page form in the file, empty when the value is
    // refused. A refusal quotes the offending character, or for bytes that are not valid UTF-8
    // names the byte in hex.
    const struct {
        std::string query; // of the form
        std::string field;
        std::string typed; // UTF-8, as the page posts it
        std::string stored; // in the account file; "" when refused
        std::string says;   // the mistake, when refused
    } cases[] = {
        {"edit=bob", "Group", "M\xC3\xBCller", "M\xFCller", ""},
        {"edit=bob", "Group", "caf\xC3\xA9 \xE2\x82\xAC 5", "caf\xE9 \x80 5", ""}, // the euro sign is 0x80 in Windows-1252
        {"view=add", "UserName", "M\xC3\xBCller", "M\xFCller", ""},
        {"edit=bob", "Group", "\xC5\x81ukasz", "",
         "The value of Group holds \xE2\x80\x9C\xC5\x81\xE2\x80\x9D, which the account file's code page (Windows-1252) cannot hold."},
        {"edit=bob", "HomeDir", "D:\\ftp\\\xE6\x9D\xB1", "",
         "The value of HomeDir holds \xE2\x80\x9C\xE6\x9D\xB1\xE2\x80\x9D, which the account file's code page (Windows-1252) cannot hold."},
        {"view=add", "UserName", "\xC5\x81ukasz", "",
         "The name holds \xE2\x80\x9C\xC5\x81\xE2\x80\x9D, which the account file's code page (Windows-1252) cannot hold."},
        {"view=add", "Group", "a\xF0\x9F\x98\x80", "",
         "The value of Group holds \xE2\x80\x9C\xF0\x9F\x98\x80\xE2\x80\x9D, which the account file's code page (Windows-1252) cannot hold."},
        {"edit=bob", "Group", "bad \xC3(", "",
         "The value of Group holds bytes that are no UTF-8 (0xC3), which the account file's code page (Windows-1252) cannot hold."},
    };
    for (const auto& c : cases) {
        ExtrasData data(before);
        PostedForm form = FormAt(data, c.query);
        // An add form needs a valid name, so the tested field holds the only mistake.
        if (c.query == "view=add" && c.field != "UserName") form.Set("UserName", "new");
        form.Set(c.field, c.typed);
        const std::string page = data.Submit(form);
        if (!c.stored.empty()) {
            EXPECT_TRUE(Holds(page, c.query == "view=add" ? "was added." : "was changed: " + c.field + ".")) << c.typed << page;
            const std::string file = data.Accounts();
            EXPECT_TRUE(Holds(file, c.field == "UserName" ? "[USER=" + c.stored + "]\r\n" : c.field + "=" + c.stored + "\r\n"))
                << c.typed << "\n" << file;
            if (c.query == "edit=bob") {
                // The edit form shows the stored code-page value converted back to what was typed.
                EXPECT_EQ(FormAt(data, "edit=bob")[c.field], c.typed) << "shown back as UTF-8";
            }
            continue;
        }
        EXPECT_TRUE(page.starts_with(ExtrasPageHeader(c.query == "view=add" ? "Morvane WWW --- Add User"
                                                                            : "Morvane WWW --- Edit User",
                                                      "400 Bad Request")))
            << c.typed << page;
        EXPECT_TRUE(Holds(page, "<LI ID=\"mistake-1\">" + c.says + "\r\n")) << c.typed << page;
        // The field is tied to its mistake and its help text and gets the focus.
        EXPECT_TRUE(Holds(page, "NAME=\"" + c.field + "\" ID=\"" + c.field + "\" aria-describedby=\"mistake-1 help-" +
                                    c.field + "\" AUTOFOCUS"))
            << "tied to its field, which is focused\n" << page;
        // The refused field is refilled exactly as typed, not converted.
        EXPECT_EQ(PostedForm(page)[c.field], c.typed) << "what was typed, as typed";
        EXPECT_EQ(data.Accounts(), before) << c.typed;
        EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
        // A bad name on an add yields only its code-page mistake, not also "Type a name".
        EXPECT_FALSE(Holds(page, "Type a name for the account.")) << "one mistake for the field";
    }
}

TEST(ExtrasText, APasswordTheCodePageCannotHoldIsRefusedAndNeverShown) {
    ExtrasData data("[USER=bob]\r\n", true);
    // The password is paired once with itself and once with a different repeat. Either way only
    // the code-page mistake is reported.
    for (const std::string& again : {std::string("p\xC5\x81ssword"), std::string("other")}) {
        PostedForm form = FormAt(data, "edit=bob");
        form.Set("Password", "p\xC5\x81ssword").Set("PasswordAgain", again).Set("Group", "g");
        const std::string page = data.Submit(form);
        EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Edit User", "400 Bad Request"))) << page;
        EXPECT_TRUE(Holds(page, "<LI ID=\"mistake-1\">The password holds a character that the account file's code page "
                                "cannot hold (it is not shown: no password is). Choose a password without it.\r\n"))
            << page;
        // The page carries no byte of the refused character.
        EXPECT_FALSE(Holds(page, "\xC5\x81")) << "no character of the password on the page";
        EXPECT_FALSE(Holds(page, "passwords differ")) << page;
        EXPECT_EQ(PostedForm(page)["Group"], "g");
        EXPECT_EQ(data.Accounts(), "[USER=bob]\r\n");
        EXPECT_FALSE(data.ProgramRan());
    }
}

TEST(ExtrasText, AFormOfAnOlderPageWithoutCharsetIsTakenAsTheCodePagesBytes) {
    ExtrasData data("[USER=bob]\r\nGroup=g\r\n");
    const PostedForm form = FormAt(data, "edit=bob");
    std::string body = form.Body();
    // Without the charset field, the 16 bytes removed here, percent-escapes are taken as code-page
    // bytes. So %FC is stored as one byte.
    body.replace(body.find("_charset_=UTF-8&"), 16, ""); // a page of an older release has no such field
    body.replace(body.find("&Group=g&"), 9, "&Group=M%FCller&");
    const std::string page = data.Post(body, kClient).out;
    EXPECT_TRUE(Holds(page, "was changed: Group.")) << body << "\n" << page;
    EXPECT_EQ(data.Accounts(), "[USER=bob]\r\nGroup=M\xFCller\r\n");

    // Its add, with a name beyond ASCII.
    EXPECT_TRUE(Holds(data.Post("Action=add&UserName=J%F6rg&Enable=YES&Group=%E9", kClient).out, "<P>The account <B>J\xC3\xB6rg</B> was added."));
    EXPECT_TRUE(Holds(data.Accounts(), "[USER=J\xF6rg]\r\nEnable=YES\r\nGroup=\xE9\r\n")) << data.Accounts();
}

TEST(ExtrasLimits, EveryFieldTakesWhatTheProgramTakesAndNothingIsCut) {
    const std::string before = "[USER=bob]\r\nGroup=g\r\n";
    // A letter of the code page is one character to the browser and one byte in the file.
    std::string umlauts;
    // 4096 two-byte letters make 8192 bytes posted but 4096 characters, stored as 4096 bytes.
    for (int n = 0; n < 4096; ++n) umlauts += "\xC3\xBC";
    const struct {
        std::string field;
        std::string typed;
        std::string stored; // "" when refused
    } cases[] = {
        {"HomeDir", "D:\\" + std::string(297, 'h'), "D:\\" + std::string(297, 'h')},
        {"Access10", std::string(4096, 'a'), std::string(4096, 'a')},
        {"Group", umlauts, std::string(4096, '\xFC')},
        {"Group", umlauts + "u", ""},
        {"HomeDir", std::string(4097, 'h'), ""},
    };
    for (const auto& c : cases) {
        ExtrasData data(before);
        const std::string page = data.Get("edit=bob").out;
        // Every field tested here has a MAXLENGTH of 4096, counted in characters as the browser
        // counts them.
        EXPECT_TRUE(Holds(page, "NAME=\"" + c.field + "\" ID=\"" + c.field + "\" aria-describedby=\"help-" + c.field +
                                    "\" SIZE=\"50\" MAXLENGTH=\"4096\""))
            << page;
        PostedForm form(page);
        form.Set(c.field, c.typed);
        const std::string saved = data.Submit(form);
        if (c.stored.empty()) {
            EXPECT_TRUE(saved.starts_with(ExtrasPageHeader("Morvane WWW --- Edit User", "400 Bad Request"))) << c.field;
            EXPECT_TRUE(Holds(saved, "The value of " + c.field + " is longer than 4096 characters.")) << c.field;
            // A refused value comes back whole, not cut to 4096.
            EXPECT_EQ(PostedForm(saved)[c.field], c.typed) << "kept whole on the form again";
            EXPECT_EQ(data.Accounts(), before);
        } else {
            EXPECT_TRUE(Holds(saved, "was changed: " + c.field + ".")) << c.field << saved;
            EXPECT_TRUE(Holds(data.Accounts(), c.field + "=" + c.stored + "\r\n")) << c.field;
            EXPECT_EQ(FormAt(data, "edit=bob")[c.field], c.typed) << c.field;
        }
    }
    ExtrasData data(before);
    const std::string add = data.Get("view=add").out;
    // The add page's limits match those the mistakes test refuses beyond: 255 for the name, 511
    // for the passwords, 4096 for the group.
    EXPECT_TRUE(Holds(add, "NAME=\"UserName\" ID=\"UserName\" aria-describedby=\"help-UserName\" SIZE=\"50\" MAXLENGTH=\"255\""));
    EXPECT_TRUE(Holds(add, "NAME=\"Password\" ID=\"Password\" aria-describedby=\"help-Password\" SIZE=\"50\" MAXLENGTH=\"511\""));
    EXPECT_TRUE(Holds(add, "NAME=\"PasswordAgain\" ID=\"PasswordAgain\" aria-describedby=\"help-PasswordAgain\" SIZE=\"50\" "
                           "MAXLENGTH=\"511\""));
    EXPECT_TRUE(Holds(add, "NAME=\"Group\" ID=\"Group\" aria-describedby=\"help-Group\" SIZE=\"50\" MAXLENGTH=\"4096\""));
}

TEST(ExtrasLimits, AValueStoredByHandLongerThanTheFormTakesIsKeptWhenLeftAsItIs) {
    // 5003 characters, past the 4096 limit, stored by hand.
    const std::string longer = "D:\\" + std::string(5000, 'x');
    ExtrasData data("[USER=bob]\r\nHomeDir=" + longer + "\r\n");
    PostedForm form = FormAt(data, "edit=bob");
    EXPECT_EQ(form["HomeDir"], longer) << "shown whole";
    form.Set("Group", "g");
    // Left as shown, the long value passes and is kept as it was. The limit applies only to values
    // that change.
    EXPECT_TRUE(Holds(data.Submit(form), "was changed: Group."));
    EXPECT_EQ(data.Accounts(), "[USER=bob]\r\nHomeDir=" + longer + "\r\nGroup=g\r\n");
    form = FormAt(data, "edit=bob");
    form.Set("HomeDir", longer + "y");
    // Changing it by one character makes it subject to the limit.
    EXPECT_TRUE(Holds(data.Submit(form), "The value of HomeDir is longer than 4096 characters."));
}

TEST(ExtrasMenuState, TheFormsKeepTheMenusPageAndTheWayBackLeadsThere) {
    ExtrasData data("[USER=bob]\r\nGroup=g\r\n");
    // The menu state carries a percent-encoded UTF-8 letter and a '+' for a space.
    const std::string state = "find=b%C3%BC+x&page=2";
    const std::string back = "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?find=b%C3%BC+x&amp;page=2\">Back to the menu</a>";
    const std::string edit = data.Get("edit=bob&" + state).out;
    // The hidden fields carry the decoded values. Links re-encode them and write '&' as "&amp;".
    EXPECT_TRUE(Holds(edit, "<INPUT TYPE=\"hidden\" NAME=\"find\" VALUE=\"b\xC3\xBC x\"><INPUT TYPE=\"hidden\" NAME=\"page\" "
                            "VALUE=\"2\">"))
        << edit;
    EXPECT_TRUE(Holds(edit, "?delete=bob&amp;find=b%C3%BC+x&amp;page=2\">Delete this account</a>")) << edit;
    EXPECT_TRUE(Holds(edit, "?view=add&amp;like=bob&amp;find=b%C3%BC+x&amp;page=2\">New account like this one</a>")) << edit;
    EXPECT_TRUE(Holds(edit, back)) << edit;
    PostedForm form(edit);
    form.Set("Group", "h");
    const std::string done = data.Submit(form);
    EXPECT_TRUE(Holds(done, "?edit=bob&amp;find=b%C3%BC+x&amp;page=2\">Back to the account</a>")) << done;
    EXPECT_TRUE(Holds(done, back)) << done;
    // This form still carries the version from before "h" was saved, so this post conflicts. The
    // conflict page keeps the way back.
    form.Set("Group", "i"); // a conflict's form keeps it too
    EXPECT_TRUE(Holds(data.Submit(form), back));
    for (const std::string& query : {"delete=bob&" + state, "view=add&" + state, "view=add&like=bob&" + state})
        EXPECT_TRUE(Holds(data.Get(query).out, back)) << query;
    const PostedForm deletion = FormAt(data, "delete=bob&" + state);
    // The deletion form carries the decoded find value.
    EXPECT_EQ(deletion["find"], "b\xC3\xBC x");
    EXPECT_TRUE(Holds(data.Submit(deletion), back));
}

} // namespace

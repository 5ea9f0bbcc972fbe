// Whole runs of edits saved after someone else changed the account: keys
// changed on one side only are merged (theirs kept, mine written), a key both
// changed to different values is a conflict (nothing written, both values
// shown, a choice each, everything typed kept), and an account deleted
// meanwhile can be added again from what was typed.
#include "tests/process/extras_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using admin_testing::DataFolder;
using extras_testing::AuditFieldsAfterTime;
using extras_testing::AuditLines;
using extras_testing::ExtrasPageHeader;
using extras_testing::FormAt;
using extras_testing::Holds;
using extras_testing::PostedForm;

// The client environment sent with every post. The audit checks below expect this user and remote
// address as the first fields after the time, so changing either one means changing those expected
// strings too.
const std::vector<std::string> kClient = {"REMOTE_USER=admin", "REMOTE_ADDR=10.0.0.7"};

// The extras on, an account file, and a password program that notes when it
// runs and hashes as the stub does.
struct MergeData : DataFolder {
    // All setup happens in the data folder before any request. The installed program writes its
    // marker before doing anything else, so ProgramRan can show that a refused save stopped before
    // the password program started.
    explicit MergeData(const std::string& accounts) {
        EnableExtras();
        WriteAccounts(accounts);
        InstallProgram("echo ran > ran\n" + admin_testing::kStubProgram);
    }
    // The marker is written only by the installed program, so false means that program never
    // started for this folder.
    bool ProgramRan() const { return testing_support::FileExists(ProgramFolder() + "/ran"); }
    // Only the page text is returned. The tests read the HTTP status from the page header that
    // ExtrasPageHeader builds.
    std::string Submit(const PostedForm& form) const { return Post(form.Body(), kClient).out; }
};

// The base account file. bob sits between alice and carol so each test can see that an edit stays
// inside his section. Lines end in CRLF because the tests compare the file byte for byte.
const std::string kBob = "[USER=alice]\r\n[USER=bob]\r\nPassword=$y$old\r\nGroup=staff\r\nHomeDir=D:\\ftp\\bob\r\n[USER=carol]\r\n";

// `kBob` with bob's line `from` made `to` ("" to add `to` at the section's end).
std::string BobWith(const std::string& from, const std::string& to) {
    // Works on a copy of kBob, and only the first match of from is replaced, so from must occur in
    // kBob. "staff", for example, appears only in bob's Group line.
    std::string file = kBob;
    // Inserting before carol's header puts the text at the end of bob's section: BobWith("",
    // "Enable=YES\r\n") puts Enable right after HomeDir.
    if (from.empty()) file.insert(file.find("[USER=carol]"), to);
    else file.replace(file.find(from), from.size(), to);
    return file;
}

// Every case follows the same order: take the edit form from kBob, set fields, rewrite the file
// behind the form's back, then post. The form's Version still describes kBob, and that is what
// makes the save a late one.
TEST(ExtrasMerge, KeysChangedOnOneSideOnlyAreMergedAndTheSameChangeIsNoConflict) {
    // The expected files are built from the meanwhile text. In "a comment meanwhile" the note goes
    // in after Group=staff, so kBob.find("staff") is still the right offset into the longer file,
    // and 5 is the length of "staff".
    const struct {
        std::string name;
        std::vector<std::pair<std::string, std::string>> mine; // fields set on the form
        std::string meanwhile;                                 // the file as another change left it
        std::string after;                                     // the file after the save
        std::string audit;                                     // the keys the audit line names; "" for no line
        // Each fragment is searched for on its own with Holds, so a case lists only the part that
        // tells it apart from the others.
        std::vector<std::string> says;
    } cases[] = {
        {"other keys",
         {{"Group", "admins"}, {"Access1", "D:\\pub,RL"}},
         BobWith("HomeDir=D:\\ftp\\bob", "HomeDir=D:\\ftp\\bobby"),
         "[USER=alice]\r\n[USER=bob]\r\nPassword=$y$old\r\nGroup=admins\r\nHomeDir=D:\\ftp\\bobby\r\nAccess1=D:\\pub,RL\r\n"
         "[USER=carol]\r\n",
         "Group,Access1",
         {"<P>The account <B>bob</B> was changed: Group, Access1.</P>",
          "<P>Changed by someone else after your page was made, and kept: HomeDir.</P>"}},
        {"a new password meanwhile, another key here",
         {{"Group", "admins"}},
         BobWith("$y$old", "$y$new"),
         BobWith("$y$old", "$y$new").replace(BobWith("$y$old", "$y$new").find("staff"), 5, "admins"),
         "Group",
         {"was changed: Group.", "and kept: Password."}},
        {"the same change meanwhile",
         {{"Group", "admins"}},
         BobWith("Group=staff", "Group=admins"),
         BobWith("Group=staff", "Group=admins"),
         "",
         {"<P>The account <B>bob</B> was not changed: it holds what the form held already (the same change was made "
          "meanwhile: Group).</P>"}},
        {"the same change, but for a blank at its end",
         {{"Group", "admins "}},
         BobWith("Group=staff", "Group=admins"),
         BobWith("Group=staff", "Group=admins"),
         "",
         {"the same change was made meanwhile: Group"}},
        {"a default written meanwhile as it was shown",
         {{"Enable", "NO"}},
         BobWith("", "Enable=YES\r\n"),
         BobWith("", "Enable=NO\r\n"),
         "Enable",
         {"was changed: Enable.</P>"}},
        {"a comment meanwhile",
         {{"Group", "admins"}},
         BobWith("", "; a note\r\n"),
         BobWith("", "; a note\r\n").replace(kBob.find("staff"), 5, "admins"),
         "Group",
         {"was changed: Group.",
          "<P>Lines of the account that the form does not show (other keys, comments) were changed by someone else"}},
        {"nothing typed, a change meanwhile",
         {},
         BobWith("Group=staff", "Group=admins"),
         BobWith("Group=staff", "Group=admins"),
         "",
         {"was not changed: the form held no change.", "and kept: Group."}},
    };
    // A fresh folder for each case, so audit lines and account files never carry over from one
    // case to the next.
    for (const auto& c : cases) {
        MergeData data(kBob);
        // The form must be taken before the file is rewritten. Taken afterwards, it would carry
        // the new Version and no merge would be tested.
        PostedForm form = FormAt(data, "edit=bob");
        for (const auto& [field, value] : c.mine) form.Set(field, value);
        data.WriteAccounts(c.meanwhile);
        const std::string page = data.Submit(form);
        // Cases without audit keys must show the nothing-changed title, so the page title and the
        // presence of an audit line are checked together.
        EXPECT_TRUE(page.starts_with(ExtrasPageHeader(c.audit.empty() ? "Morvane WWW --- Nothing Changed"
                                                                      : "Morvane WWW --- Account Changed")))
            << c.name << "\n" << page;
        for (const std::string& text : c.says) EXPECT_TRUE(Holds(page, text)) << c.name << ": " << text << "\n" << page;
        EXPECT_EQ(data.Accounts(), c.after) << c.name;
        const std::vector<std::string> log = AuditLines(data);
        if (c.audit.empty()) {
            EXPECT_EQ(log, std::vector<std::string>{}) << c.name;
        } else {
            ASSERT_EQ(log.size(), 1u) << c.name;
            // Dropping the time makes the line predictable: user, address, action, account, then
            // the keys written, comma-separated, for example "Group,Access1".
            EXPECT_EQ(AuditFieldsAfterTime(log[0]), "admin\t10.0.0.7\tedit\tbob\t" + c.audit) << c.name;
        }
    }
}

// The other side changes both Group and HomeDir, but only Group was typed. So only Group
// conflicts, and HomeDir is simply taken over.
TEST(ExtrasMerge, AKeyBothChangedIsAConflictThatShowsBothValuesAndKeepsWhatWasTyped) {
    MergeData data(kBob);
    PostedForm form = FormAt(data, "edit=bob");
    // The Group value holds HTML specials so that escaping is checked in the table cell and in the
    // posted-back form. The password is typed so the test can show the save is refused before
    // hashing and the password is not carried back.
    form.Set("Group", "mine <&>").Set("Access1", "D:\\pub,RL").Set("Password", "pw").Set("PasswordAgain", "pw");
    // The two lines sit next to each other in kBob, so a single find changes Group to theirs and
    // HomeDir to new.
    const std::string meanwhile = BobWith("Group=staff\r\nHomeDir=D:\\ftp\\bob", "Group=theirs\r\nHomeDir=D:\\ftp\\new");
    data.WriteAccounts(meanwhile);
    const std::string page = data.Submit(form);
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Not Saved", "409 Conflict"))) << page;
    EXPECT_EQ(data.Accounts(), meanwhile) << "nothing written";
    EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
    EXPECT_FALSE(data.ProgramRan()) << "refused before the password program runs";
    for (const std::string& fragment : {
             std::string("<P>The account <B>bob</B> was changed by someone else after your page was made, and some keys "
                         "you changed were changed there too, to other values: nothing was written.</P>"),
             std::string("<TR><TH>Key</TH><TH>Stored now</TH><TH>Typed on your form</TH><TH>Which to save</TH></TR>"),
             std::string("<TR><TD><LABEL FOR=\"ChoiceGroup\">Group</LABEL></TD><TD>theirs</TD><TD>mine &lt;&amp;&gt;</TD>"
                         "<TD><SELECT NAME=\"ChoiceGroup\" ID=\"ChoiceGroup\" REQUIRED><OPTION VALUE=\"\">Choose one</OPTION>"
                         "<OPTION VALUE=\"theirs\">Keep the value stored now</OPTION><OPTION VALUE=\"mine\">Save the value "
                         "typed</OPTION></SELECT></TD></TR>"),
             std::string("<INPUT TYPE=\"hidden\" NAME=\"Conflicts\" VALUE=\"Group\">"),
             std::string("Passwords are not shown again: type the password in both fields once more."),
         })
        EXPECT_TRUE(Holds(page, fragment)) << fragment << "\n" << page;
    // The conflict page is itself a form. Parsing it gives what the browser would post next.
    const PostedForm again(page);
    EXPECT_EQ(again["Action"], "edit");
    // The Version matches a fresh edit form, so posting this form again is no longer a late save.
    EXPECT_EQ(again["Version"], FormAt(data, "edit=bob")["Version"]) << "made from the account as it is now";
    // ShownGroup now holds the stored value, so the next save is compared against theirs and not
    // against staff.
    EXPECT_EQ(again["ShownGroup"], "theirs");
    EXPECT_EQ(again["Group"], "mine <&>") << "what was typed";
    EXPECT_EQ(again["Access1"], "D:\\pub,RL") << "what was typed";
    EXPECT_EQ(again["HomeDir"], "D:\\ftp\\new") << "not typed: as it is now, so that saving keeps it";
    EXPECT_EQ(again["Password"], "");

    // Each choice, saved: the other changes typed are written with it, and
    // what was changed meanwhile elsewhere stays.
    const struct {
        // Choosing mine writes Group and Access1. Choosing theirs keeps the stored Group, so the
        // audit names only Access1.
        std::string choice;
        std::string group;
        std::string audit;
    } choices[] = {{"mine", "mine <&>", "Group,Access1"}, {"theirs", "theirs", "Access1"}};
    for (const auto& c : choices) {
        // A new folder seeded with the file as it stood when the conflict page was made, so the
        // carried Version still matches.
        MergeData resolved(meanwhile);
        // A copy, so each choice starts from the same conflict form.
        PostedForm chosen = again;
        chosen.Set("ChoiceGroup", c.choice);
        const std::string done = resolved.Submit(chosen);
        EXPECT_TRUE(done.starts_with(ExtrasPageHeader("Morvane WWW --- Account Changed"))) << c.choice << done;
        // Password stays $y$old because the conflict page dropped the typed password. Access1 is
        // added at the end of bob's section.
        EXPECT_EQ(resolved.Accounts(), "[USER=alice]\r\n[USER=bob]\r\nPassword=$y$old\r\nGroup=" + c.group +
                                           "\r\nHomeDir=D:\\ftp\\new\r\nAccess1=D:\\pub,RL\r\n[USER=carol]\r\n")
            << c.choice;
        ASSERT_EQ(AuditLines(resolved).size(), 1u);
        EXPECT_EQ(AuditFieldsAfterTime(AuditLines(resolved)[0]), "admin\t10.0.0.7\tedit\tbob\t" + c.audit);
    }
}

TEST(ExtrasMerge, AConflictFormSavedWithoutAChoiceOrAfterYetAnotherChangeWritesNothing) {
    MergeData data(kBob);
    PostedForm form = FormAt(data, "edit=bob");
    form.Set("Group", "mine");
    data.WriteAccounts(BobWith("Group=staff", "Group=theirs"));
    // Parsed at once into the form the conflict page offers. Its ChoiceGroup select starts with
    // the empty "Choose one" option.
    const PostedForm conflict(data.Submit(form));

    // No choice made (a browser asks for one first): the form again, the choice focused.
    const std::string page = data.Submit(conflict);
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Edit User", "400 Bad Request"))) << page;
    EXPECT_TRUE(Holds(page, "<LI ID=\"mistake-1\">Choose for Group whether to keep the value stored now or to save the one "
                            "typed.\r\n"))
        << page;
    // aria-describedby ties the select to the mistake with ID mistake-1, and AUTOFOCUS puts the
    // cursor on it.
    EXPECT_TRUE(Holds(page, "<SELECT NAME=\"ChoiceGroup\" ID=\"ChoiceGroup\" aria-describedby=\"mistake-1\" AUTOFOCUS "
                            "REQUIRED>"))
        << page;
    // The typed Group survives the refused post.
    EXPECT_EQ(PostedForm(page)["Group"], "mine");
    EXPECT_EQ(data.Accounts(), BobWith("Group=staff", "Group=theirs"));

    // Mine chosen, but the value changed once more meanwhile: a conflict again, with the newest value.
    PostedForm chosen = conflict;
    chosen.Set("ChoiceGroup", "mine");
    data.WriteAccounts(BobWith("Group=staff", "Group=newest"));
    const std::string again = data.Submit(chosen);
    EXPECT_TRUE(again.starts_with(ExtrasPageHeader("Morvane WWW --- Not Saved", "409 Conflict"))) << again;
    // The Stored now cell shows newest, not theirs, so the table is rebuilt from the file as it is
    // at the time of this post.
    EXPECT_TRUE(Holds(again, "<TD><LABEL FOR=\"ChoiceGroup\">Group</LABEL></TD><TD>newest</TD><TD>mine</TD>")) << again;
    EXPECT_EQ(data.Accounts(), BobWith("Group=staff", "Group=newest"));
    EXPECT_EQ(AuditLines(data), std::vector<std::string>{});
}

// Both sides change the same key, Password. Its values are described in words only, never shown.
TEST(ExtrasMerge, ANewPasswordTypedWhileAnotherWasSetIsAConflictOnPassword) {
    MergeData data(kBob);
    PostedForm form = FormAt(data, "edit=bob");
    form.Set("Password", "mine").Set("PasswordAgain", "mine");
    const std::string meanwhile = BobWith("$y$old", "$y$theirs");
    data.WriteAccounts(meanwhile);
    const std::string page = data.Submit(form);
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Not Saved", "409 Conflict"))) << page;
    EXPECT_TRUE(Holds(page, "<TR><TD>Password</TD><TD>a new password was set</TD><TD>a new password (not shown)</TD>"))
        << page;
    EXPECT_FALSE(Holds(page, "$y$")) << "no hash on the page";
    EXPECT_FALSE(Holds(page, "mine")) << "no password on the page";
    EXPECT_EQ(data.Accounts(), meanwhile);
    EXPECT_FALSE(data.ProgramRan());

    // Typed again on the form made from the account as it is now: mine is set.
    PostedForm again(page);
    again.Set("Password", "mine").Set("PasswordAgain", "mine");
    // No conflict this time, because this form's Version matches the file.
    EXPECT_TRUE(Holds(data.Submit(again), "was changed: Password."));
    // BobWith works on kBob, so this is kBob with $y$old replaced: the hash set meanwhile is
    // overwritten by the one the stub made from mine.
    EXPECT_EQ(data.Accounts(), BobWith("$y$old", "$HASHED$mine"));
}

TEST(ExtrasMerge, AnEditOfAnAccountDeletedMeanwhileOffersToAddItAgainWithWhatWasTyped) {
    MergeData data(kBob);
    PostedForm form = FormAt(data, "edit=bob");
    form.Set("Group", "typed");
    // bob's section is removed, while the form still carries his Version.
    data.WriteAccounts("[USER=alice]\r\n[USER=carol]\r\n");
    const std::string page = data.Submit(form);
    EXPECT_TRUE(page.starts_with(ExtrasPageHeader("Morvane WWW --- Not Saved", "409 Conflict"))) << page;
    EXPECT_TRUE(Holds(page, "<P>There is no account <B>bob</B> any more: it was deleted after your page was made. "
                            "Nothing was written.</P>"))
        << page;
    EXPECT_EQ(data.Accounts(), "[USER=alice]\r\n[USER=carol]\r\n");
    // The page's form switches to an add for the same name.
    PostedForm add(page);
    EXPECT_EQ(add["Action"], "add");
    EXPECT_EQ(add["UserName"], "bob");
    EXPECT_EQ(add["Group"], "typed");
    // HomeDir was not typed. It comes from what the edit form showed.
    EXPECT_EQ(add["HomeDir"], "D:\\ftp\\bob");
    // No Version, since an add has no stored account to compare against.
    EXPECT_FALSE(add.Has("Version"));
    add.Set("Password", "pw").Set("PasswordAgain", "pw");
    EXPECT_TRUE(Holds(data.Submit(add), "<P>The account <B>bob</B> was added.</P>"));
    // The re-added account goes at the end of the file, after carol, with the add's defaults
    // written out: Enable=YES, then each switch set to NO.
    EXPECT_EQ(data.Accounts(), "[USER=alice]\r\n[USER=carol]\r\n[USER=bob]\r\nEnable=YES\r\nPassword=$HASHED$pw\r\n"
                               "Group=typed\r\nHomeDir=D:\\ftp\\bob\r\nHideHidden=NO\r\nRelPaths=NO\r\n"
                               "AlwaysAllowLogin=NO\r\nOneLoginPerIP=NO\r\nRatiosEnable=NO\r\nQuotaEnable=NO\r\n");
}

} // namespace

// Whole runs of the account update: what lands in the account file, the
// exchange with the password program, and the posts that are refused.
#include "tests/process/admin_fixture.h"
#include "tests/support/file_names.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using admin_testing::Crlf;
using admin_testing::DataFolder;
using admin_testing::ErrorPage;
using admin_testing::kStage;
using admin_testing::PageHeader;
using admin_testing::UrlEncode;
using admin_testing::kStubProgram;
using testing_support::FileExists;
using testing_support::ReadTextFile;

const std::array<const char*, 26> kKeys{
    "Password", "Enable", "Group", "HomeDir", "LoginMesFile", "HideHidden", "RelPaths", "AlwaysAllowLogin",
    "OneLoginPerIP", "RatiosEnable", "Ratios", "RatioUp", "RatioDown", "RatiosCredit", "QuotaEnable",
    "QuotaMaxCurrent", "Access1", "Access2", "Access3", "Access4", "Access5", "Access6", "Access7", "Access8",
    "Access9", "Access10"};

const std::string kConfirmation = PageHeader("Account info Recorded") + Crlf(
    "<h1>Add/Update is complete</h1>\n"
    "<BR>\n"
    "<a href=\"/cgi-bin/secure/morvanewww.exe\">Click here to return to the Morvane-WWW main menu</A>\n"
    "</BODY></HTML>\n");

// The value of the first Password line of an account file; "" when there is none.
std::string StoredPassword(const std::string& file) {
    const std::string marker = "\r\nPassword=";
    const size_t at = file.find(marker);
    if (at == std::string::npos) return "";
    const size_t start = at + marker.size();
    return file.substr(start, file.find('\r', start) - start);
}

// The password checker's verdict on `hash` for `password`: 0 when it is that password's hash, 1 when not.
int CheckPassword(const std::string& hash, const std::string& password) {
    return testing_support::RunProcess({CHECKPASS, {hash}, {}, password + "\n"}).exitCode;
}

// The body a browser posts for the form: every field, empty ones included.
struct Form {
    std::string userName;
    std::array<std::string, 26> values{};

    std::string& operator[](const std::string& key) {
        for (size_t k = 0; k < kKeys.size(); ++k)
            if (key == kKeys[k]) return values[k];
        throw std::invalid_argument(key);
    }

    std::string Body() const {
        std::string body = "UserName=" + UrlEncode(userName);
        for (size_t k = 0; k < kKeys.size(); ++k) body += std::string("&") + kKeys[k] + "=" + UrlEncode(values[k]);
        return body;
    }
};

// A form for `name` with every key but Password given a value of its own.
Form FilledForm(const std::string& name, const std::string& password, const std::string& tag = "") {
    Form form{name, {}};
    for (size_t k = 1; k < kKeys.size(); ++k) form.values[k] = std::string(kKeys[k]) + "-" + tag;
    form["Password"] = password;
    return form;
}

// The section a filled form writes, keys in the order the update writes them.
std::string FilledSection(const std::string& name, const std::string& storedPassword, const std::string& tag = "") {
    std::string text = "[USER=" + name + "]\r\nEnable=Enable-" + tag + "\r\n";
    if (!storedPassword.empty()) text += "Password=" + storedPassword + "\r\n";
    for (size_t k = 2; k < kKeys.size(); ++k) text += std::string(kKeys[k]) + "=" + kKeys[k] + "-" + tag + "\r\n";
    return text;
}

TEST(AdminUpdate, AddWithPasswordWritesEveryKeyAndTheProgramsAnswer) {
    DataFolder data;
    data.WriteAccounts("[USER=bob]\r\nPassword=old\r\n");
    data.InstallProgram(kStubProgram);
    const auto result = data.Post(FilledForm("carol", "s3cret pass").Body());
    EXPECT_EQ(result.out, kConfirmation);
    EXPECT_EQ(data.Accounts(), "[USER=bob]\r\nPassword=old\r\n" + FilledSection("carol", "$HASHED$s3cret pass"));
    EXPECT_EQ(ReadTextFile(data.ProgramFolder() + "/clear-mode"), "600\n");
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

TEST(AdminUpdate, EditWithoutPasswordKeepsTheStoredOneAndWritesEmptyValues) {
    DataFolder data;
    const std::string before = "; accounts of the test\r\n"
                               "[USER=bob]\r\n"
                               "Password=$y$stored\r\n"
                               "Enable=NO\r\n"
                               "Group = staff\r\n"
                               "Custom=kept\r\n"
                               "\r\n"
                               "[USER=carol]\r\n"
                               "Group=c\r\n";
    data.WriteAccounts(before);
    data.InstallProgram("echo ran > ran\n");
    Form form{"bob", {}};
    form["Enable"] = "YES";
    form["Group"] = "admins";
    form["Access1"] = "D:\\pub,RL";
    const auto result = data.Post(form.Body());
    EXPECT_EQ(result.out, kConfirmation);
    // Existing keys change in place (their spacing kept), new ones close the section, before its blank line.
    std::string expected = "; accounts of the test\r\n"
                           "[USER=bob]\r\n"
                           "Password=$y$stored\r\n"
                           "Enable=YES\r\n"
                           "Group = admins\r\n"
                           "Custom=kept\r\n";
    for (size_t k = 3; k < kKeys.size(); ++k)
        expected += std::string(kKeys[k]) + "=" + (k == 16 ? "D:\\pub,RL" : "") + "\r\n";
    expected += "\r\n[USER=carol]\r\nGroup=c\r\n";
    EXPECT_EQ(data.Accounts(), expected);
    EXPECT_FALSE(FileExists(data.ProgramFolder() + "/ran"));
}

TEST(AdminUpdate, EveryFieldEmptyEndsWithTheUnknownFieldPageAndWritesNothing) {
    DataFolder data;
    data.WriteAccounts("[USER=bob]\r\n");
    const auto result = data.Post(Form{"", {}}.Body());
    EXPECT_EQ(result.out, ErrorPage("GetSmallField", "32757 Unknown form field"));
    EXPECT_EQ(data.Accounts(), "[USER=bob]\r\n");
}

TEST(AdminUpdate, AFormPostedAsMultipartIsRecordedAndItsUploadDeleted) {
    DataFolder data;
    data.WriteAccounts("");
    data.InstallProgram(kStubProgram);
    const Form form = FilledForm("erin", "multi part");
    const std::string boundary = "----WebKitFormBoundary7MA4YWxkTrZu0gW";
    std::string body;
    const auto part = [&](const std::string& disposition, const std::string& value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; " + disposition + "\r\n\r\n" + value + "\r\n";
    };
    part("name=\"UserName\"", form.userName);
    for (size_t k = 0; k < kKeys.size(); ++k) part(std::string("name=\"") + kKeys[k] + "\"", form.values[k]);
    part("name=\"attachment\"; filename=\"notes.txt\"\r\nContent-Type: text/plain", "sent along by mistake");
    body += "--" + boundary + "--\r\n";
    std::vector<std::string> headers = DataFolder::SameOriginHeaders();
    headers.insert(headers.end(), {"REQUEST_METHOD=POST", "CONTENT_TYPE=multipart/form-data; boundary=" + boundary,
                                   "CONTENT_LENGTH=" + std::to_string(body.size())});
    const auto result = data.Run(std::move(headers), body);
    EXPECT_EQ(result.out, kConfirmation);
    EXPECT_EQ(data.Accounts(), FilledSection("erin", "$HASHED$multi part"));
    EXPECT_EQ(testing_support::FileNames(data.Root() + "/c/temp"), std::vector<std::string>{})
        << "the upload outlived a run that ended normally";
}

TEST(AdminUpdate, StaleExchangeFilesAreRemovedBeforeTheProgramStarts) {
    DataFolder data;
    data.WriteAccounts("");
    testing_support::WriteTextFile(data.ProgramFolder() + "/clear.txt", "stale\r\n");
    testing_support::WriteTextFile(data.ProgramFolder() + "/encrypt.txt", "STALE-HASH-FROM-BEFORE\r\n");
    data.InstallProgram("/bin/sleep 0.3\n" + kStubProgram);
    const auto result = data.Post(FilledForm("dave", "fresh").Body());
    EXPECT_EQ(result.out, kConfirmation);
    EXPECT_EQ(data.Accounts(), FilledSection("dave", "$HASHED$fresh"));
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

TEST(AdminUpdate, RealPasswordProgramStoresAHashLibcryptVerifies) {
    DataFolder data;
    data.WriteAccounts("");
    const std::string program = data.ProgramFolder() + "/makepass.pif";
    std::filesystem::copy_file(MORVANE_TOOLS_DIR "/makepass", program);
    const auto result = data.Post(FilledForm("erin", "correct horse").Body());
    ASSERT_EQ(result.out, kConfirmation);
    const std::string hash = StoredPassword(data.Accounts());
    ASSERT_FALSE(hash.empty()) << data.Accounts();
    EXPECT_TRUE(hash.starts_with("$")) << hash;
    EXPECT_EQ(CheckPassword(hash, "correct horse"), 0);
    EXPECT_EQ(CheckPassword(hash, "wrong horse"), 1);
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

TEST(AdminUpdate, ALateAnswerForAnotherPasswordIsNotStored) {
    DataFolder data;
    data.WriteAccounts("");
    // First the answer of an earlier, killed update's program (the hash of another
    // password) lands, then this update's own.
    const std::string makepass = MORVANE_TOOLS_DIR "/makepass";
    data.InstallProgram("/bin/mkdir earlier && printf 'earlier password\\r\\n' > earlier/clear.txt\n"
                        "(cd earlier && " + makepass + ") && /bin/mv earlier/encrypt.txt encrypt.txt\n"
                        "/bin/sleep 0.5\n" + makepass + "\n");
    const auto result = data.Post(FilledForm("fay", "her own").Body());
    ASSERT_EQ(result.out, kConfirmation);
    const std::string hash = StoredPassword(data.Accounts());
    ASSERT_FALSE(hash.empty()) << data.Accounts();
    EXPECT_EQ(CheckPassword(hash, "her own"), 0);
    EXPECT_EQ(CheckPassword(hash, "earlier password"), 1);
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

TEST(AdminUpdate, InputThatWouldChangeTheFilesStructureOrCannotBeHashedIsRefused) {
    const std::string nameError =
        "Error: 5 - The account name is empty, only blanks, or holds &quot;]&quot;, a line break or a NUL "
        "character; the account file was not changed";
    // Names no link can carry, or that the FTP server may strip.
    const std::string controlError = "Error: 5 - The account name holds a control character (such as a TAB), which no "
                                     "link to the account can carry; the account file was not changed";
    const std::string noBreakSpaceError = "Error: 5 - The account name begins or ends with a no-break space, which the "
                                          "FTP server may take for a blank; the account file was not changed";
    const auto valueError = [](const std::string& key) {
        return "Error: 5 - The value of " + key +
               " holds a line break or a NUL character; the account file was not changed";
    };
    const struct {
        std::string key; // "" for the account name
        std::string value;
        std::string info;
    } cases[] = {
        {"", "", nameError},
        {"", "   ", nameError},
        {"", " \t ", nameError},
        {"", "a]b", nameError},
        {"", "x]\r\n[USER=y", nameError},
        {"", "bob\n", nameError},
        {"", "a\tb", controlError},
        {"", "esc\x1b[0m", controlError},
        {"", "\x01lead", controlError},
        {"", "del\x7f", controlError},
        {"", "\xa0" "bob", noBreakSpaceError},
        {"", "bob\xa0", noBreakSpaceError},
        {"Group", "g\r\n[USER=intruder]\r\nPassword=known", valueError("Group")},
        {"Access10", "a\rb", valueError("Access10")},
        {"Password", "pw\nmore", valueError("Password")},
        {"HomeDir", std::string("a\0b", 3), valueError("HomeDir")},
        {"Password", std::string(512, 'p'),
         "Error: 5 - The password is longer than 511 characters; the account file was not changed"},
    };
    for (const auto& c : cases) {
        DataFolder data;
        const std::string before = "[USER=bob]\r\nPassword=old\r\n";
        data.WriteAccounts(before);
        data.InstallProgram("echo ran > ran\n");
        Form form = FilledForm("bob", "new");
        if (c.key.empty()) form.userName = c.value;
        else form[c.key] = c.value;
        EXPECT_EQ(data.Post(form.Body()).out, ErrorPage(kStage, c.info)) << c.key << ":" << c.value;
        EXPECT_EQ(data.Accounts(), before);
        EXPECT_FALSE(FileExists(data.ProgramFolder() + "/ran"));
        EXPECT_FALSE(data.ExchangeFilesLeft());
    }
}

TEST(AdminUpdate, ANameIsStoredWithoutTheBlanksAtItsEndsAndItsLinkFindsIt) {
    const struct {
        std::string submitted;
        std::string stored;
        std::string query; // of the menu's link
    } cases[] = {
        {" frank ", "frank", "edit=frank"},
        {"frank ", "frank", "edit=frank"},
        {"\tfrank", "frank", "edit=frank"},
        {" \x1a frank\t\v\f", "frank", "edit=frank"},
        {" fr ank ", "fr ank", "edit=fr+ank"},
    };
    for (const auto& c : cases) {
        DataFolder data;
        data.WriteAccounts("");
        EXPECT_EQ(data.Post(FilledForm(c.submitted, "").Body()).out, kConfirmation) << c.submitted;
        EXPECT_EQ(data.Accounts(), FilledSection(c.stored, "")) << c.submitted;
        const std::string menu = data.Get("").out;
        EXPECT_NE(menu.find("?" + c.query + "\""), std::string::npos) << menu;
        const std::string form = data.Get(c.query).out;
        EXPECT_NE(form.find("value=\"Group-\""), std::string::npos) << form;
    }
}

TEST(AdminUpdate, NamesAndValuesPastTheirLengthLimitsAreRefusedAndWriteNothing) {
    const struct {
        std::string key; // "" for the account name
        size_t length;
        bool accepted;
    } cases[] = {
        {"", 255, true},         {"", 256, false},      {"", 100 * 1000, false},
        {"Group", 4096, true},   {"Group", 4097, false}, {"Access10", 100 * 1000, false},
        {"HomeDir", 4097, false},
    };
    for (const auto& c : cases) {
        DataFolder data;
        const std::string before = "[USER=bob]\r\nGroup=old\r\n";
        data.WriteAccounts(before);
        Form form = FilledForm("bob", "");
        const std::string text(c.length, 'x');
        if (c.key.empty()) form.userName = text;
        else form[c.key] = text;
        const std::string out = data.Post(form.Body()).out;
        const std::string what = (c.key.empty() ? "name" : c.key) + " of " + std::to_string(c.length);
        if (c.accepted) {
            EXPECT_EQ(out, kConfirmation) << what;
            EXPECT_NE(data.Accounts().find(c.key.empty() ? "[USER=" + text + "]\r\n" : c.key + "=" + text + "\r\n"),
                      std::string::npos)
                << what;
        } else {
            EXPECT_EQ(out, ErrorPage(kStage, c.key.empty()
                                                 ? "Error: 5 - The account name is longer than 255 characters; "
                                                   "the account file was not changed"
                                                 : "Error: 5 - The value of " + c.key +
                                                       " is longer than 4096 characters; the account file was not "
                                                       "changed"))
                << what;
            EXPECT_EQ(data.Accounts(), before) << what;
        }
    }
}

// The value of the input named `field` in a page, as the browser submits it.
std::string InputValue(const std::string& page, const std::string& field) {
    const std::string marker = "name=\"" + field + "\" size=\"50\" value=\"";
    const size_t at = page.find(marker);
    if (at == std::string::npos) throw std::invalid_argument("no input " + field);
    const size_t start = at + marker.size();
    return admin_testing::HtmlUnescaped(page.substr(start, page.find('"', start) - start));
}

TEST(AdminUpdate, SavingAnUnchangedEditFormChangesNothing) {
    DataFolder data;
    const std::string longPath = "D:\\ftp\\" + std::string(300, 'p');
    std::string section = "[USER=long values]\r\nPassword=$y$kept\r\nEnable=NO\r\nGroup = staff & <friends> \"x\"\r\n"
                          "HomeDir=" + longPath + "\r\n";
    for (size_t k = 4; k < kKeys.size(); ++k) section += std::string(kKeys[k]) + "=v" + std::to_string(k) + "\r\n";
    section.replace(section.find("Access1=v16"), std::string("Access1=v16").size(), "Access1=" + longPath + ",RWMLCD");
    const std::string before = "; accounts\r\n[USER=other]\r\nGroup=o\r\n" + section + "[USER=last]\r\n";
    data.WriteAccounts(before);
    data.InstallProgram("echo ran > ran\n");

    const std::string page = data.Get("edit=long+values").out;
    Form form{InputValue(page, "UserName"), {}};
    for (size_t k = 0; k < kKeys.size(); ++k) form.values[k] = InputValue(page, kKeys[k]);
    EXPECT_EQ(form["HomeDir"], longPath);
    EXPECT_EQ(data.Post(form.Body()).out, kConfirmation);
    EXPECT_EQ(data.Accounts(), before);
    EXPECT_FALSE(FileExists(data.ProgramFolder() + "/ran"));
}

TEST(AdminUpdate, OnlyPostsFromAPageOfThisSiteAreAccepted) {
    const std::string refused = ErrorPage(
        kStage, "Error: 70 - The form was not posted from a page of this web site; the account file was not changed");
    const std::string host = "HTTP_HOST=127.0.0.1:8080";
    const struct {
        std::vector<std::string> headers;
        bool accepted;
    } cases[] = {
        // Origin, when sent, decides (with the scheme's default port filled in on both sides).
        {{host, "HTTP_ORIGIN=http://127.0.0.1:8080"}, true},
        {{"HTTP_HOST=Admin.Example:80", "HTTP_ORIGIN=http://admin.example"}, true},
        {{"HTTP_HOST=admin.example", "HTTP_ORIGIN=http://admin.example:80"}, true},
        {{"HTTP_HOST=[::1]:8080", "HTTP_ORIGIN=http://[::1]:8080"}, true},
        {{"HTTP_HOST=[::1]", "HTTP_ORIGIN=http://[::1]:80"}, true},
        {{"HTTPS=on", "HTTP_HOST=admin.example", "HTTP_ORIGIN=https://admin.example:443"}, true},
        {{"HTTPS=1", "HTTP_HOST=admin.example:8443", "HTTP_ORIGIN=https://admin.example:8443"}, true},
        {{"HTTPS=off", "HTTP_HOST=admin.example", "HTTP_ORIGIN=http://admin.example"}, true},
        {{host, "HTTP_ORIGIN=http://evil.example"}, false},
        {{host, "HTTP_ORIGIN=http://127.0.0.1:8081"}, false},
        {{host, "HTTP_ORIGIN=http://127.0.0.1"}, false},
        {{host, "HTTP_ORIGIN=https://127.0.0.1:8080"}, false},
        {{host, "HTTP_ORIGIN=foo://127.0.0.1:8080"}, false},
        {{host, "HTTP_ORIGIN=127.0.0.1:8080"}, false},
        {{host, "HTTP_ORIGIN=null"}, false},
        {{host, "HTTP_ORIGIN=http://127.0.0.1:8080/"}, false},
        {{"HTTPS=on", "HTTP_HOST=admin.example", "HTTP_ORIGIN=http://admin.example"}, false},
        {{"HTTPS=on", "HTTP_HOST=admin.example:80", "HTTP_ORIGIN=http://admin.example"}, false},
        // An empty Origin is an Origin: the Referer is not asked.
        {{host, "HTTP_ORIGIN=", "HTTP_REFERER=http://127.0.0.1:8080/"}, false},
        {{"HTTP_ORIGIN=http://127.0.0.1:8080"}, false}, // no host to compare with
        {{"HTTP_HOST=", "HTTP_ORIGIN=http://:80"}, false},
        // Without Origin: Sec-Fetch-Site.
        {{host, "HTTP_SEC_FETCH_SITE=same-origin"}, true},
        {{host, "HTTP_SEC_FETCH_SITE=Same-Origin", "HTTP_REFERER=http://evil.example/"}, true},
        {{host, "HTTP_SEC_FETCH_SITE=same-site"}, false},
        {{host, "HTTP_SEC_FETCH_SITE=cross-site"}, false},
        {{host, "HTTP_SEC_FETCH_SITE=none", "HTTP_REFERER=http://127.0.0.1:8080/"}, false},
        {{host, "HTTP_ORIGIN=http://127.0.0.1:8080", "HTTP_SEC_FETCH_SITE=cross-site"}, false},
        // With neither: the Referer.
        {{host, "HTTP_REFERER=http://127.0.0.1:8080/cgi-bin/secure/MorvaneWWW.exe?edit=bob"}, true},
        {{host, "HTTP_REFERER=http://127.0.0.1:8080"}, true},
        {{host, "HTTP_REFERER=http://127.0.0.1:8080?view=add"}, true},
        {{host, "HTTP_REFERER=http://127.0.0.1:8080.evil.example/"}, false},
        {{host, "HTTP_REFERER=http://127.0.0.1:8080@evil.example/"}, false},
        {{host, "HTTP_REFERER=https://127.0.0.1:8080/"}, false},
        {{host, "HTTP_REFERER=/cgi-bin/secure/MorvaneWWW.exe"}, false},
        {{host, "HTTP_REFERER="}, false},
        {{host}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        DataFolder data;
        data.WriteAccounts("");
        const auto result = data.PostWithHeaders(FilledForm("frank", "").Body(), c.headers);
        std::string headers;
        for (const auto& h : c.headers) headers += h + " ";
        if (c.accepted) {
            EXPECT_EQ(result.out, kConfirmation) << headers;
            EXPECT_EQ(data.Accounts(), FilledSection("frank", "")) << headers;
        } else {
            EXPECT_EQ(result.out, refused) << headers;
            EXPECT_EQ(data.Accounts(), "") << headers;
        }
    }
}

TEST(AdminUpdate, TheClearPasswordIsGoneWhenTheRunIsToldToStopWhileItWaits) {
    // The web server stops a program whose client has gone away with SIGTERM;
    // an operator's Ctrl-C or hang-up sends SIGINT or SIGHUP.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        DataFolder data;
        data.WriteAccounts("[USER=kim]\r\n");
        data.InstallProgram("/usr/bin/touch started\nexec /bin/sleep 2\n");
        const std::string body = FilledForm("kim", "the clear password").Body();
        std::vector<std::string> environment = DataFolder::SameOriginHeaders();
        environment.insert(environment.end(), {"MORVANE_ROOT=" + data.Root(), "REQUEST_METHOD=POST",
                                               "CONTENT_TYPE=application/x-www-form-urlencoded",
                                               "CONTENT_LENGTH=" + std::to_string(body.size())});
        int input[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(::write(input[1], body.data(), body.size()), static_cast<ssize_t>(body.size()));
        ::close(input[1]);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t child = testing_support::StartProcess(MORVANE_EXE, {}, environment, input[0], nowhere, nowhere);
        ::close(nowhere);
        ::close(input[0]);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!FileExists(data.ProgramFolder() + "/started") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(FileExists(data.ProgramFolder() + "/clear.txt")) << "the password waits in clear.txt";
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ends by the signal, status " << status;
        EXPECT_FALSE(FileExists(data.ProgramFolder() + "/clear.txt"));
        EXPECT_EQ(data.Accounts(), "[USER=kim]\r\n");
    }
}

TEST(AdminUpdate, PasswordProgramThatNeverAnswersEndsTheWaitAndWritesNothing) {
    const struct {
        std::string program;
        std::string info;
    } cases[] = {
        {"exit 0\n", "Error: 57 - The password program made no encrypt.txt within 10 seconds; nothing was written"},
        {"printf 'short' > encrypt.txt\n",
         "Error: 57 - The password program left encrypt.txt incomplete for 10 seconds; nothing was written"},
        {"printf '\\r\\n0123456789\\r\\n' > encrypt.txt\n",
         "Error: 57 - The password program answered an empty first line in encrypt.txt; nothing was written"},
    };
    // Each case waits out the bound; separate data folders let them wait side by side.
    std::vector<std::unique_ptr<DataFolder>> folders;
    const std::string before = "[USER=gina]\r\nPassword=old\r\nGroup=g\r\n";
    for (const auto& c : cases) {
        folders.push_back(std::make_unique<DataFolder>());
        folders.back()->WriteAccounts(before);
        folders.back()->InstallProgram(c.program);
    }
    std::vector<std::string> outputs(std::size(cases));
    std::vector<std::thread> runs;
    for (size_t n = 0; n < std::size(cases); ++n)
        runs.emplace_back([&, n] { outputs[n] = folders[n]->Post(FilledForm("gina", "new").Body()).out; });
    for (auto& run : runs) run.join();
    for (size_t n = 0; n < std::size(cases); ++n) {
        EXPECT_EQ(outputs[n], ErrorPage(kStage, cases[n].info));
        EXPECT_EQ(folders[n]->Accounts(), before);
        EXPECT_FALSE(folders[n]->ExchangeFilesLeft()) << "no clear password may stay on disk";
    }
}

TEST(AdminUpdate, AnAnswerThatIsNoPasswordHashIsNeverStored) {
    const struct {
        const char* what;
        std::string answer; // the bytes of encrypt.txt, in printf's notation
    } cases[] = {
        {"an error message", "makepass: cannot hash\\r\\n"},
        {"the clear password itself", "new password\\r\\n"},
        {"a hash after a blank", " $y$j9T$abc\\r\\n"},
        {"longer than a value may be", "$" + std::string(4096, 'h') + "\\r\\n"},
    };
    const std::string info = "Error: 57 - The password program answered something that is not a password hash in "
                             "encrypt.txt; nothing was written";
    for (const auto& c : cases) {
        DataFolder data;
        const std::string before = "[USER=gina]\r\nPassword=old\r\nGroup=g\r\n";
        data.WriteAccounts(before);
        data.InstallProgram("printf '" + c.answer + "' > encrypt.partial\n/bin/mv encrypt.partial encrypt.txt\n");
        EXPECT_EQ(data.Post(FilledForm("gina", "new password").Body()).out, ErrorPage(kStage, info)) << c.what;
        EXPECT_EQ(data.Accounts(), before) << c.what;
        EXPECT_FALSE(data.ExchangeFilesLeft()) << c.what << ": no clear password may stay on disk";
    }
}

// Whoever may write the account folder can plant a link as the account file;
// a write never goes through it into a file elsewhere (here the audit log,
// which the program may write), with or without the extras.
TEST(AdminUpdate, ALinkToAFileOutsideTheAccountFolderIsNeverWrittenThrough) {
    for (const bool extras : {false, true}) {
        DataFolder data;
        if (extras) data.EnableExtras();
        const std::string target = data.ProgramFolder() + "/audit.log";
        const std::string log = "2026-12-13T10:29:09Z\tadmin\t10.0.0.7\tedit\tbob\tGroup\r\n";
        testing_support::WriteTextFile(target, log);
        ASSERT_EQ(::symlink(target.c_str(), data.AccountFilePath().c_str()), 0);
        const std::string page = data.Post(FilledForm("bob", "").Body()).out;
        EXPECT_EQ(page, ErrorPage(kStage, "Error: 75 - D:\\ftp\\morvane.ini is a link to " +
                                              std::filesystem::canonical(target).string() +
                                              ", a file outside its folder; nothing was written to it"))
            << extras;
        EXPECT_EQ(ReadTextFile(target), log) << extras;
        EXPECT_EQ(testing_support::FileNames(data.Root() + "/d/ftp"), std::vector<std::string>{"morvane.ini"})
            << "no backup, lock or temporary file: " << extras;
    }
}

TEST(AdminUpdate, MissingPasswordProgramEndsWithTheErrorPageAndWritesNothing) {
    DataFolder data;
    const std::string before = "[USER=kim]\r\nPassword=old\r\n";
    data.WriteAccounts(before);
    EXPECT_EQ(data.Post(FilledForm("kim", "new").Body()).out, ErrorPage(kStage, "Error: 53 - File not found"));
    EXPECT_EQ(data.Accounts(), before);
    EXPECT_FALSE(data.ExchangeFilesLeft()) << "no clear password may stay on disk";
}

TEST(AdminUpdate, FailedWriteReportsTheErrorAndLeavesTheFileAsItWas) {
    DataFolder data;
    // Big enough that its rewrite passes the file-size limit set below, as a full disk would stop it.
    std::string before;
    for (int n = 0; n < 400; ++n) before += "[USER=user" + std::to_string(n) + "]\r\nGroup=some group\r\n";
    data.WriteAccounts(before);
    const auto result = data.Run(
        {"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
         "CONTENT_LENGTH=" + std::to_string(FilledForm("hank", "").Body().size())},
        FilledForm("hank", "").Body(), "/bin/sh", {"-c", "ulimit -f 16; trap '' XFSZ; exec \"$0\"", MORVANE_EXE});
    EXPECT_TRUE(result.out.starts_with(Crlf("Content-type: text/html\n\n<html><head><title>Error in "))) << result.out;
    EXPECT_NE(result.out.find("<b>Function:</b>" + kStage + "<br>"), std::string::npos) << result.out;
    EXPECT_EQ(data.Accounts(), before);
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

TEST(AdminUpdate, ANewAccountFileIsWritableByItsOwnerOnlyWhateverTheUmask) {
    DataFolder data;
    const std::string body = FilledForm("una", "").Body();
    std::vector<std::string> headers = DataFolder::SameOriginHeaders();
    headers.insert(headers.end(), {"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                                   "CONTENT_LENGTH=" + std::to_string(body.size())});
    const auto result = data.Run(std::move(headers), body, "/bin/sh", {"-c", "umask 000; exec \"$0\"", MORVANE_EXE});
    ASSERT_EQ(result.out, kConfirmation);
    EXPECT_EQ(data.Accounts(), FilledSection("una", ""));
    struct stat info {};
    ASSERT_EQ(::stat(data.AccountFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(AdminUpdate, ConcurrentUpdatesOfOneAccountLeaveOneSubmissionWhole) {
    DataFolder data;
    data.WriteAccounts("[USER=ivy]\r\nPassword=old\r\n");
    data.InstallProgram(kStubProgram);
    constexpr int kWriters = 4;
    std::vector<std::string> outputs(kWriters);
    std::vector<std::thread> writers;
    for (int n = 0; n < kWriters; ++n)
        writers.emplace_back([&, n] {
            const std::string tag = std::to_string(n);
            outputs[static_cast<size_t>(n)] = data.Post(FilledForm("ivy", "pw" + tag, tag).Body()).out;
        });
    for (auto& writer : writers) writer.join();
    for (const auto& out : outputs) EXPECT_EQ(out, kConfirmation);
    const std::string after = data.Accounts();
    bool whole = false;
    for (int n = 0; n < kWriters; ++n) {
        const std::string tag = std::to_string(n);
        whole = whole || after == "[USER=ivy]\r\nPassword=$HASHED$pw" + tag + "\r\n" +
                                      FilledSection("ivy", "", tag).substr(std::string("[USER=ivy]\r\n").size());
    }
    EXPECT_TRUE(whole) << after;
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

TEST(AdminUpdate, OnlyAPostUpdatesWhateverTheCaseOfTheMethod) {
    // A server that passes methods through unchecked must not let a link
    // with update fields in its query string change an account.
    for (const std::string method : {"GET", "get", "Get", "gEt"}) {
        DataFolder data;
        data.WriteAccounts("[USER=jo]\r\n");
        const auto update = data.Run({"REQUEST_METHOD=" + method, "QUERY_STRING=" + FilledForm("jo", "").Body()}, "");
        EXPECT_EQ(update.out, "") << method << ": a query string that chooses no page gets no answer";
        EXPECT_EQ(data.Accounts(), "[USER=jo]\r\n") << method;
        EXPECT_NE(data.Run({"REQUEST_METHOD=" + method, "QUERY_STRING=edit=jo"}, "").out.find("<B>jo</B>"),
                  std::string::npos)
            << method << " shows the edit form";
    }
}

} // namespace

// Hostile requests against the built executable. Each one must end with a
// clear error page or the correct result: never a signal, never a hang,
// never memory that grows with what a request claims instead of what it sends.
#include "tests/process/admin_fixture.h"
#include "tests/support/error_page.h"
#include "tests/support/process_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using testing_support::ProcessRequest;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::TempFolder;

namespace {

// Well past what a slow sanitized run of any of these requests needs.
constexpr int kTimeoutSeconds = 30;
// A run under the sanitizers starts at some tens of MiB; what a request
// claims (CONTENT_LENGTH) must not show here, and what it sends only as a
// small multiple.
constexpr long kMemoryCapKiB = 256 * 1024;

enum class Outcome {
    ErrorPage, // the error page, labelled `label`, holding `text`
    Reply,     // exactly `text`
    Accepted,  // the input decodes; the application answers as it will
    Refused,   // an error page labelled by one of the routines that decode a request
};

struct BadInput {
    std::string name;
    std::vector<std::string> environment; // besides MORVANE_ROOT
    std::string body;
    Outcome outcome;
    std::string label;
    std::string text;
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

std::string Repeat(const std::string& piece, size_t times) {
    std::string result;
    result.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) result += piece;
    return result;
}

std::string ManyFields(size_t count) {
    std::string body;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) body += '&';
        body.append("f").append(std::to_string(i)).append("=1");
    }
    return body;
}

std::string AllHighBytes() {
    std::string bytes;
    for (int c = 0x80; c <= 0xFF; ++c) bytes += static_cast<char>(c);
    return bytes;
}

std::string Post(const std::string& length) { return "CONTENT_LENGTH=" + length; }

std::string Multipart(const std::string& boundary) { return "CONTENT_TYPE=multipart/form-data; boundary=" + boundary; }

std::string FieldPart(const std::string& boundary, const std::string& name, const std::string& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

std::string FilePart(const std::string& boundary, const std::string& name, const std::string& fileName,
                     const std::string& data) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName +
           "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n";
}

std::string Closing(const std::string& boundary) { return "--" + boundary + "--\r\n"; }

// A browser-shaped body: a field, a file, the closing delimiter.
std::string FormBody(const std::string& boundary) {
    return FieldPart(boundary, "UserName", "alice") + FilePart(boundary, "upload", "C:\\dir\\a.txt", "hello\r\n") +
           Closing(boundary);
}

// A multipart POST of `body`, CONTENT_LENGTH its size.
BadInput MultipartCase(std::string name, const std::string& boundary, std::string body, Outcome outcome) {
    const std::string length = std::to_string(body.size());
    return {std::move(name), {"REQUEST_METHOD=POST", Multipart(boundary), "CONTENT_LENGTH=" + length}, std::move(body),
            outcome, "", ""};
}

std::vector<BadInput> MultipartCases() {
    const std::string b70 = Repeat("b", 60) + "0123456789";
    const std::string b5000 = Repeat("B", 5000);
    const std::string b = "----WebKitFormBoundaryQ1w2E3r4T5y6U7i8";
    std::string tinyFields;
    std::string tinyFiles;
    for (int i = 0; i < 10000; ++i) {
        const std::string field = std::string("f").append(std::to_string(i));
        tinyFields += FieldPart(b, field, "v");
        tinyFiles += FilePart(b, field, "t.txt", "x");
    }
    const std::string megabyteName = Repeat("n", 1024 * 1024);
    const std::string junk = Repeat("junk\r\n-- not a boundary ", 3 * 1024 * 1024 / 26);
    std::vector<BadInput> cases = {
        MultipartCase("BoundaryOf70", b70, FormBody(b70), Outcome::Accepted),
        MultipartCase("BoundaryOf5000", b5000, FormBody(b5000), Outcome::Accepted),
        MultipartCase("TenThousandTinyFields", b, tinyFields + Closing(b), Outcome::Accepted),
        MultipartCase("TenThousandTinyFiles", b, tinyFiles + Closing(b), Outcome::Accepted),
        MultipartCase("PartHeaderLineOf1MiB", b, FieldPart(b, megabyteName, "v") + Closing(b), Outcome::Refused),
        MultipartCase("FileNameOf1MiB", b, FilePart(b, "f", megabyteName, "x") + Closing(b), Outcome::Refused),
        MultipartCase("MegabytesOfJunkBeforeTheFirstBoundary", b, junk + "\r\n" + FormBody(b), Outcome::Refused),
        MultipartCase("MegabytesOfJunkAfterTheLastBoundary", b, FormBody(b) + junk, Outcome::Accepted),
        MultipartCase("MegabytesOfJunkAndNoBoundary", b, junk, Outcome::Refused),
        MultipartCase("ContinuationLineInAFieldHeader", b,
                      "--" + b + "\r\nContent-Disposition: form-data;\r\n name=\"f\"\r\n\r\nv\r\n" + Closing(b),
                      Outcome::Refused),
        MultipartCase("ContinuationLineAfterAFieldHeader", b,
                      "--" + b + "\r\nContent-Disposition: form-data; name=\"f\"\r\n continued\r\n\r\nv\r\n" +
                          Closing(b),
                      Outcome::Refused),
        MultipartCase("ContinuationLineAfterAFileHeader", b,
                      "--" + b + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
                      " Content-Type: text/plain\r\n\r\ndata\r\n" + Closing(b),
                      Outcome::Accepted),
        MultipartCase("NoClosingDelimiterInAFile", b,
                      "--" + b + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\n" +
                          Repeat("data", 20000),
                      Outcome::Refused),
        MultipartCase("ScriptInNamesAndData", "<b>",
                      "--<b>\r\nContent-Disposition: form-data; name=\"<script>\"\r\nContent-Type: <i>\r\n\r\n"
                      "<script>alert(\"x\")</script>\r\n--<b>--\r\n",
                      Outcome::Refused),
        MultipartCase("NulAndHighBytesInNamesAndValues", b,
                      FieldPart(b, std::string("n\0\x80\xff", 4), std::string("v\0\xfe", 3)) +
                          FilePart(b, std::string("f\0", 2), std::string("\xe9t\xe9\0.txt", 8), AllHighBytes()) +
                          Closing(b),
                      Outcome::Accepted),
    };
    // CONTENT_LENGTH against the body.
    const std::string body = FormBody(b);
    cases.push_back({"MultipartLengthMissing", {"REQUEST_METHOD=POST", Multipart(b)}, body, Outcome::ErrorPage,
                     "DecodeMultiPart", "Error: 5 - Invalid procedure call or argument"});
    cases.push_back({"MultipartLengthNegative", {"REQUEST_METHOD=POST", Multipart(b), "CONTENT_LENGTH=-1"}, body,
                     Outcome::ErrorPage, "FillBuffer", "Error: 5 - Invalid procedure call or argument"});
    cases.push_back({"MultipartLengthHuge", {"REQUEST_METHOD=POST", Multipart(b), "CONTENT_LENGTH=2147483647"}, body,
                     Outcome::Accepted, "", ""});
    cases.push_back({"MultipartBodyShorterThanLength",
                     {"REQUEST_METHOD=POST", Multipart(b), "CONTENT_LENGTH=" + std::to_string(body.size() + 1000)},
                     body.substr(0, body.size() / 2), Outcome::Refused, "", ""});
    cases.push_back({"MultipartBodyLongerThanLength",
                     {"REQUEST_METHOD=POST", Multipart(b), "CONTENT_LENGTH=" + std::to_string(body.size() / 2)}, body,
                     Outcome::Refused, "", ""});
    return cases;
}

const std::string kGet = "REQUEST_METHOD=GET";
const std::string kPost = "REQUEST_METHOD=POST";
const std::string kUrlEncoded = "CONTENT_TYPE=application/x-www-form-urlencoded";

std::vector<BadInput> Cases() {
    const std::string high = AllHighBytes();
    std::string nulBody = std::string("na\0me=v\0alue&x=1", 16);
    std::vector<BadInput> cases = {
        // CONTENT_LENGTH that is no number, out of range, negative, missing.
        {"LengthNotANumber", {kPost, kUrlEncoded, Post("abc")}, "a=1", Outcome::ErrorPage, "GetEnvironmentVariables",
         "Error: 13 - Type mismatch"},
        {"LengthHex", {kPost, kUrlEncoded, Post("0x10")}, "a=1", Outcome::ErrorPage, "GetEnvironmentVariables",
         "Error: 13 - Type mismatch"},
        {"LengthEmpty", {kPost, kUrlEncoded, Post("")}, "a=1", Outcome::ErrorPage, "GetEnvironmentVariables",
         "Error: 13 - Type mismatch"},
        {"LengthPast32Bits", {kPost, kUrlEncoded, Post("99999999999999999999")}, "a=1", Outcome::ErrorPage,
         "GetEnvironmentVariables", "Error: 6 - Overflow"},
        {"LengthBelow32Bits", {kPost, kUrlEncoded, Post("-2147483649")}, "a=1", Outcome::ErrorPage,
         "GetEnvironmentVariables", "Error: 6 - Overflow"},
        // A negative length is an empty body: the bad escape after it is never read.
        {"LengthNegative", {kPost, kUrlEncoded, Post("-5")}, "a=%ZZ", Outcome::Accepted, "", ""},
        {"LengthMostNegative", {kPost, kUrlEncoded, Post("-2147483648")}, "a=%ZZ", Outcome::Accepted, "", ""},
        {"LengthMissing", {kPost, kUrlEncoded}, "a=%ZZ", Outcome::Accepted, "", ""},
        // A huge claim with a small body: what arrives is read, and no more is reserved.
        {"LengthHugeBodySmall", {kPost, kUrlEncoded, Post("2147483647")}, "a=1&flag", Outcome::ErrorPage,
         "ParseQueryString", "Error: 5 - Invalid procedure call or argument"},
        {"BodyShorterThanLength", {kPost, kUrlEncoded, Post("100")}, "a=1&b=%4", Outcome::ErrorPage, "Unescape",
         "Error: 5 - Invalid procedure call or argument"},
        // Only CONTENT_LENGTH bytes count: "a=%4" of "a=%41" is a cut escape.
        {"BodyLongerThanLength", {kPost, kUrlEncoded, Post("4")}, "a=%41", Outcome::ErrorPage, "Unescape",
         "Error: 5 - Invalid procedure call or argument"},
        {"BodyLongerThanLengthIgnored", {kPost, kUrlEncoded, Post("3")}, "a=1&flag", Outcome::Accepted, "", ""},
        // Bytes 0x00 and 0x80 to 0xFF in names and values.
        {"HighBytesInQuery", {kGet, "QUERY_STRING=n" + high + "=v" + high}, "", Outcome::Accepted, "", ""},
        {"EscapedNulAndHighBytesInQuery", {kGet, "QUERY_STRING=n%00%80=%00%FF%fe"}, "", Outcome::Accepted, "", ""},
        {"NulAndHighBytesInBody", {kPost, kUrlEncoded, Post(std::to_string(nulBody.size() + high.size() + 3))},
         nulBody + "&" + high + "=" + high, Outcome::Accepted, "", ""},
        // A field table past a 16-bit count ends with the overflow page, never a wrap.
        {"FortyThousandFields", {kPost, kUrlEncoded, Post(std::to_string(ManyFields(40000).size()))},
         ManyFields(40000), Outcome::ErrorPage, "StoreField", "Error: 6 - Overflow"},
        {"FortyThousandRepeatsOfOneName",
         {kPost, kUrlEncoded, Post(std::to_string(Repeat("&a=1", 40000).size() - 1))}, Repeat("&a=1", 40000).substr(1),
         Outcome::Accepted, "", ""},
        // The environment holds no single entry past 128 KiB; the longest one it
        // takes is a query string, and 10 MiB arrive as a body.
        {"LongestQueryString", {kGet, "QUERY_STRING=q=" + Repeat("%41", 43000)}, "", Outcome::Accepted, "", ""},
        {"TenMiBBody", {kPost, kUrlEncoded, Post(std::to_string(2 + 10 * 1024 * 1024))},
         "q=" + Repeat("%41", 10 * 1024 * 1024 / 3) + Repeat("x", 10 * 1024 * 1024 % 3), Outcome::Accepted, "", ""},
        {"TenMiBOfAmpersands", {kPost, kUrlEncoded, Post(std::to_string(10 * 1024 * 1024))},
         Repeat("&", 10 * 1024 * 1024), Outcome::ErrorPage, "ParseQueryString",
         "Error: 5 - Invalid procedure call or argument"},
        {"BadEscapeInQuery", {kGet, "QUERY_STRING=edit=%G1"}, "", Outcome::ErrorPage, "Unescape",
         "Error: 13 - Type mismatch"},
        {"PercentAtEndOfQuery", {kGet, "QUERY_STRING=edit=100%"}, "", Outcome::ErrorPage, "Unescape",
         "Error: 5 - Invalid procedure call or argument"},
        // An environment entry without "=" and a port out of range.
        {"EnvironmentEntryWithoutEquals", {kGet, "QUERY_STRING=view=all", "NOEQUALS"}, "", Outcome::ErrorPage,
         "GetEnvironmentVariables", "Error: 5 - Invalid procedure call or argument"},
        {"ServerPortOutOfRange", {kGet, "SERVER_PORT=70000"}, "", Outcome::ErrorPage, "GetEnvironmentVariables",
         "Error: 6 - Overflow"},
        // An accept list past a 16-bit count.
        {"ThirtyThreeThousandAcceptTypes", {kGet, "HTTP_ACCEPT=" + Repeat("a,", 33000)}, "", Outcome::ErrorPage,
         "ParseAcceptInfo", "Error: 6 - Overflow"},
        // Request data pasted into a reply is escaped.
        {"ScriptInContentType", {kPost, "CONTENT_TYPE=text/<script>alert(\"x&y\")</script>"}, "", Outcome::Reply, "",
         "Content-type: text/html\r\n\r\n<html><body>Unhandled content type:<br>\r\n"
         "text/&lt;script&gt;alert(&quot;x&amp;y&quot;)&lt;/script&gt;</body></html>\r\n"},
    };
    for (BadInput& input : MultipartCases()) cases.push_back(std::move(input));
    return cases;
}

// Labels of the routines that capture and decode a request: an Accepted case must not end under one of them.
bool IsDecodingLabel(const std::string& label) {
    for (const char* decoding : {"Initialize", "GetEnvironmentVariables", "StoreHeader", "ParseAcceptInfo",
                                 "WebSiteAccept", "GetURLEncodedInut", "ParseQueryString", "Unescape", "StoreField",
                                 "DecodeMultiPart", "DecodeMultiPartField", "DecodeMultiPartFile", "FillBuffer",
                                 "GetBoundryString", "MakeTempFile", "StoreFileFields"}) {
        if (label == decoding || label.starts_with(std::string(decoding) + " ")) return true;
    }
    return false;
}

std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory()) files.push_back(entry.path().string());
    return files;
}

class BadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsCleanly) {
    const BadInput& input = GetParam();
    TempFolder root;
    testing_support::MakeFolders(root.path() + "/c"); // drive C, where uploads go
    ProcessRequest request{MORVANE_EXE, {}, {"MORVANE_ROOT=" + root.path()}, input.body};
    request.environment.insert(request.environment.end(), input.environment.begin(), input.environment.end());
    request.timeoutSeconds = kTimeoutSeconds;
    const ProcessResult result = RunProcess(request);

    ASSERT_FALSE(result.timedOut) << "still running after " << kTimeoutSeconds << " s";
    ASSERT_EQ(result.signal, 0) << "ended by a signal; stderr:\n" << result.err.substr(0, 2000);
    EXPECT_EQ(result.err, "");
    EXPECT_LT(result.peakRssKiB, kMemoryCapKiB);
    // A GET whose query string names no page gets no output at all; anything else starts with the header.
    if (input.outcome != Outcome::Accepted || !result.out.empty()) {
        ASSERT_TRUE(result.out.starts_with("Content-type: text/html\r\n")) << result.out.substr(0, 300);
    }

    switch (input.outcome) {
    case Outcome::ErrorPage:
        EXPECT_EQ(testing_support::PageFunction(result.out), input.label) << result.out.substr(0, 1000);
        EXPECT_NE(result.out.find("<li>" + input.text + "</ul>"), std::string::npos) << result.out.substr(0, 1000);
        EXPECT_TRUE(result.out.ends_with("the administrator of this service.\r\n</body></html>\r\n"));
        EXPECT_EQ(result.exitCode, 1);
        break;
    case Outcome::Reply:
        EXPECT_EQ(result.out, input.text);
        break;
    case Outcome::Accepted:
        EXPECT_FALSE(IsDecodingLabel(testing_support::PageFunction(result.out))) << result.out.substr(0, 1000);
        break;
    case Outcome::Refused:
        EXPECT_TRUE(IsDecodingLabel(testing_support::PageFunction(result.out))) << result.out.substr(0, 1000);
        EXPECT_EQ(result.exitCode, 1);
        break;
    }
    if (!testing_support::PageFunction(result.out).empty()) {
        EXPECT_EQ(testing_support::PageWithoutItsTags(result.out).find_first_of("<>"), std::string::npos)
            << "unescaped markup in:\n" << result.out.substr(0, 2000);
    }
    // Nothing stays behind: no upload temporary file, nothing else under the drives.
    EXPECT_EQ(FilesUnder(root.path()), std::vector<std::string>{}) << "files left behind";
}

INSTANTIATE_TEST_SUITE_P(Requests, BadInputTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<BadInput>& param) { return param.param.name; });

} // namespace

// Hostile submissions of the account forms, against an account file that
// must change only as a valid submission says.
namespace {

using admin_testing::DataFolder;

const std::vector<std::string> kFormFields = {
    "UserName", "Password", "Enable", "Group", "HomeDir", "LoginMesFile", "HideHidden", "RelPaths", "AlwaysAllowLogin",
    "OneLoginPerIP", "RatiosEnable", "Ratios", "RatioUp", "RatioDown", "RatiosCredit", "QuotaEnable",
    "QuotaMaxCurrent", "Access1", "Access2", "Access3", "Access4", "Access5", "Access6", "Access7", "Access8",
    "Access9", "Access10"};

const std::string kAccounts = "; accounts\r\n[USER=bob]\r\nPassword=old\r\nGroup=staff\r\n\r\n[USER=eve]\r\nEnable=NO\r\n";

// A whole form for account `name` (every field, as a browser posts it), with `field` set to `value`.
std::string FormWith(const std::string& name, const std::string& field, const std::string& value) {
    std::string body;
    for (const std::string& f : kFormFields) {
        std::string v = f == "UserName" ? name : f == "Password" ? "" : f + "-value";
        if (f == field) v = value;
        body += (body.empty() ? "" : "&") + f + "=" + admin_testing::UrlEncode(v);
    }
    return body;
}

struct HostileSubmission {
    std::string name;
    std::string body;
};

void PrintTo(const HostileSubmission& s, std::ostream* out) { *out << s.name; }

// Line breaks (with a header and a key after them), a NUL, and "]" where the
// account name goes: each would rewrite the file's structure.
std::vector<HostileSubmission> Injections() {
    std::vector<HostileSubmission> cases;
    for (const std::string& field : kFormFields) {
        cases.push_back({"CrLfIn" + field, FormWith("bob", field, "x\r\n[USER=evil]\r\nPassword=known")});
        cases.push_back({"LfIn" + field, FormWith("bob", field, "x\n[USER=evil]")});
        cases.push_back({"CrIn" + field, FormWith("bob", field, "x\r[USER=evil]")});
        cases.push_back({"NulIn" + field, FormWith("bob", field, std::string("x\0y", 3))});
    }
    for (const char* name : {"bob]", "]", "evil]\r\n[USER=x", "[USER=a]b", "   ", ""})
        cases.push_back({"BracketOrBlankName" + std::to_string(cases.size()), FormWith(name, "", "")});
    return cases;
}

class InjectionTest : public testing::TestWithParam<HostileSubmission> {};

TEST_P(InjectionTest, IsRefusedAndWritesNothing) {
    DataFolder data;
    data.WriteAccounts(kAccounts);
    data.InstallProgram("echo ran > ran\n");
    const ProcessResult result = data.Post(GetParam().body);
    EXPECT_EQ(testing_support::PageFunction(result.out), "main - call CGI_Main") << result.out.substr(0, 800);
    EXPECT_NE(result.out.find("the account file was not changed"), std::string::npos) << result.out.substr(0, 800);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(data.Accounts(), kAccounts);
    EXPECT_FALSE(testing_support::FileExists(data.ProgramFolder() + "/ran"));
    EXPECT_FALSE(data.ExchangeFilesLeft());
}

INSTANTIATE_TEST_SUITE_P(Accounts, InjectionTest, testing::ValuesIn(Injections()),
                         [](const testing::TestParamInfo<HostileSubmission>& param) { return param.param.name; });

// Brackets and structure characters without a line break are plain text in a value.
TEST(AccountValues, BracketsAndMarkersInValuesStayValues) {
    DataFolder data;
    data.WriteAccounts(kAccounts);
    std::string body;
    for (const std::string& f : kFormFields) {
        const std::string v = f == "UserName" ? "new[one" : f == "Password" ? "" : "[USER=evil]=;#" + f;
        body += (body.empty() ? "" : "&") + f + "=" + admin_testing::UrlEncode(v);
    }
    const ProcessResult result = data.Post(body);
    ASSERT_NE(result.out.find("Add/Update is complete"), std::string::npos) << result.out.substr(0, 800);
    std::string expected = kAccounts + "[USER=new[one]\r\nEnable=[USER=evil]=;#Enable\r\n";
    for (size_t k = 3; k < kFormFields.size(); ++k)
        expected += kFormFields[k] + "=[USER=evil]=;#" + kFormFields[k] + "\r\n";
    EXPECT_EQ(data.Accounts(), expected);
}

// Script and quote characters in every value and in the account name reach
// the file as typed and every page escaped.
TEST(AccountValues, ScriptAndQuotesAreStoredAsTypedAndShownEscaped) {
    DataFolder data;
    data.WriteAccounts(kAccounts);
    const std::string name = "<script>alert(\"n&'\")</script>";
    const std::string value = "\"><script>alert('v&\"')</script>";
    std::string body;
    for (const std::string& f : kFormFields) {
        const std::string v = f == "UserName" ? name : f == "Password" ? "" : value;
        if (!body.empty()) body += '&';
        body.append(admin_testing::UrlEncode(f == "Group" ? "<b>" : f)).append("=").append(admin_testing::UrlEncode(v));
    }
    ASSERT_NE(data.Post(body).out.find("Add/Update is complete"), std::string::npos);
    EXPECT_NE(data.Accounts().find("[USER=" + name + "]\r\nEnable=" + value + "\r\n"), std::string::npos);

    const std::string escapedName = "&lt;script&gt;alert(&quot;n&amp;'&quot;)&lt;/script&gt;";
    const std::string escapedValue = "&quot;&gt;&lt;script&gt;alert('v&amp;&quot;')&lt;/script&gt;";
    const ProcessResult menu = data.Get("view=all");
    EXPECT_NE(menu.out.find("?edit=" + admin_testing::UrlEncode(name) + "\">" + escapedName + "</a><BR>"), std::string::npos)
        << menu.out;
    EXPECT_EQ(menu.out.find("<script>"), std::string::npos);

    const ProcessResult edit = data.Get("edit=" + admin_testing::UrlEncode(name));
    EXPECT_NE(edit.out.find("<B>" + escapedName + "</B>"), std::string::npos) << edit.out;
    EXPECT_NE(edit.out.find("name=\"Enable\" size=\"50\" value=\"" + escapedValue + "\""), std::string::npos)
        << edit.out;
    EXPECT_NE(edit.out.find("name=\"Access10\" size=\"50\" value=\"" + escapedValue + "\""), std::string::npos);
    EXPECT_EQ(edit.out.find("<script>"), std::string::npos);
}

// A request header "Proxy:" arrives as HTTP_PROXY; the password program must not see it (nor anything else).
TEST(AccountValues, ProxyHeaderNeverReachesThePasswordProgram) {
    DataFolder data;
    data.WriteAccounts(kAccounts);
    data.InstallProgram("/usr/bin/env > environment.seen\n"
                        "printf '$HASHED$0123456789\\r\\n' > encrypt.partial\n"
                        "/bin/mv encrypt.partial encrypt.txt\n");
    const ProcessResult result = data.Post(FormWith("bob", "Password", "s3cret"),
                                           {"HTTP_PROXY=http://attacker.example:3128/"});
    ASSERT_NE(result.out.find("Add/Update is complete"), std::string::npos) << result.out.substr(0, 800);
    const std::string seen = testing_support::ReadTextFile(data.ProgramFolder() + "/environment.seen");
    EXPECT_EQ(seen.find("PROXY"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("attacker"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("MORVANE"), std::string::npos) << seen;
    EXPECT_NE(data.Accounts().find("Password=$HASHED$0123456789\r\n"), std::string::npos);
}

} // namespace

#include "cgi/accept_types.h"
#include "cgi/form_fields.h"
#include "cgi/initialize.h"
#include "cgi/request.h"
#include "cgi/text.h"
#include "platform/environment.h"
#include "platform/std_io.h"
#include "tests/unit/cgi_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using cgi_test::CgiTest;
using cgi_test::ErrorPage;
using cgi_test::FailureInfo;
using cgi_test::ScopedEnvironment;
using Entries = std::vector<std::pair<std::string, std::string>>;

// The entries as a request's environment lists them.
std::vector<std::string> Listed(const Entries& entries) {
    std::vector<std::string> listed;
    for (const auto& [name, value] : entries) listed.push_back(name + "=" + value);
    return listed;
}

// ---- Decimal conversion ----------------------------------------------------

TEST(DecimalText, ConvertsWithinRange) {
    const std::vector<std::pair<std::string, int32_t>> good = {
        {"0", 0}, {"+7", 7}, {" 42 ", 42}, {"-32768", -32768}, {"32767", 32767}, {"007", 7}, {"-0", 0}};
    for (const auto& [text, value] : good) EXPECT_EQ(cgi::ToInt16(text), value) << text;
    EXPECT_EQ(cgi::ToInt32("2147483647"), 2147483647);
    EXPECT_EQ(cgi::ToInt32("-2147483648"), INT32_MIN);
}

TEST(DecimalText, RefusesWhatIsNoNumberOrOutOfRange) {
    struct Case {
        std::string text;
        bool wide;
        int32_t number;
    };
    const std::vector<Case> cases = {
        {"", false, platform::ERR_TYPE_MISMATCH},       {" ", false, platform::ERR_TYPE_MISMATCH},
        {"-", false, platform::ERR_TYPE_MISMATCH},      {"1 2", false, platform::ERR_TYPE_MISMATCH},
        {"0x10", false, platform::ERR_TYPE_MISMATCH},   {"8O", false, platform::ERR_TYPE_MISMATCH},
        {"1.5", true, platform::ERR_TYPE_MISMATCH},     {"\t1", true, platform::ERR_TYPE_MISMATCH},
        {"32768", false, platform::ERR_OVERFLOW},       {"-32769", false, platform::ERR_OVERFLOW},
        {"2147483648", true, platform::ERR_OVERFLOW},   {"-2147483649", true, platform::ERR_OVERFLOW},
        {"99999999999999999999999999", true, platform::ERR_OVERFLOW},
    };
    for (const Case& c : cases) {
        try {
            if (c.wide) cgi::ToInt32(c.text);
            else cgi::ToInt16(c.text);
            ADD_FAILURE() << "'" << c.text << "' converted";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.number, c.number) << c.text;
        }
    }
}

TEST(Text, TrimAndCase) {
    EXPECT_EQ(cgi::TrimBlanks("  a b  "), "a b");
    EXPECT_EQ(cgi::TrimBlanks("   "), "");
    EXPECT_EQ(cgi::TrimBlanks("\ta\t"), "\ta\t"); // blanks only, as the lists are trimmed
    EXPECT_EQ(cgi::LowerCase("AbC-\xc9"), "abc-\xc9");
    EXPECT_EQ(cgi::UpperCase("path_info"), "PATH_INFO");
}

// ---- The environment -------------------------------------------------------

struct CaptureCase {
    const char* name;
    Entries environment;
    std::function<void(const cgi::RequestRecord&)> check;
};

class CaptureTest : public CgiTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureTest, FillsTheRequestRecord) {
    StartRequest(Listed(GetParam().environment));
    GetParam().check(cgi::Request);
    EXPECT_EQ(Output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, CaptureTest,
    ::testing::Values(
        CaptureCase{"TextFieldsUnchanged",
                    {{"SERVER_SOFTWARE", "lighttpd/1.4"}, {"SERVER_NAME", "Host"}, {"SERVER_PROTOCOL", "HTTP/1.1"},
                     {"GATEWAY_INTERFACE", "CGI/1.1"}, {"REQUEST_METHOD", "Get"}, {"QUERY_STRING", "a=%41"},
                     {"HTTP_REFERER", "r"}, {"HTTP_USER_AGENT", "UA"}, {"REMOTE_ADDR", "127.0.0.1"},
                     {"CONTENT_TYPE", "Text/Plain"}, {"HTTP_ACCEPT", "a/b"}, {"SYSTEMROOT", "C:\\WINDOWS"}},
                    [](const cgi::RequestRecord& r) {
                        EXPECT_EQ(r.ServerSoftware, "lighttpd/1.4");
                        EXPECT_EQ(r.ServerName, "Host");
                        EXPECT_EQ(r.ServerProtocol, "HTTP/1.1");
                        EXPECT_EQ(r.GatewayInterface, "CGI/1.1");
                        EXPECT_EQ(r.RequestMethod, "Get");
                        EXPECT_EQ(r.QueryString, "a=%41");
                        EXPECT_EQ(r.Referer, "r");
                        EXPECT_EQ(r.UserAgent, "UA");
                        EXPECT_EQ(r.RemoteAddr, "127.0.0.1");
                        EXPECT_EQ(r.ContentType, "Text/Plain");
                        EXPECT_EQ(r.HttpAccept, "a/b");
                        EXPECT_EQ(r.SystemRoot, "C:\\WINDOWS");
                        EXPECT_EQ(r.ExePath, "");
                    }},
        CaptureCase{"NamesMatchInAnyCase",
                    {{"server_port", "8080"}, {"Content_Length", " 12 "}, {"Path", "/bin"}},
                    [](const cgi::RequestRecord& r) {
                        EXPECT_EQ(r.ServerPort, 8080);
                        EXPECT_EQ(r.ContentLength, 12);
                        EXPECT_EQ(r.EnvPath, "/bin");
                    }},
        CaptureCase{"NegativeContentLengthKept", {{"CONTENT_LENGTH", "-5"}},
                    [](const cgi::RequestRecord& r) { EXPECT_EQ(r.ContentLength, -5); }},
        CaptureCase{"PathInfoBackslashesAndOneTrailingSlash",
                    {{"PATH_INFO", "\\a\\b\\"}, {"PATH_TRANSLATED", "//"}},
                    [](const cgi::RequestRecord& r) {
                        EXPECT_EQ(r.PathInfo, "/a/b");
                        EXPECT_EQ(r.PathTranslated, "/");
                    }},
        CaptureCase{"KeepAliveFromConnection", {{"HTTP_CONNECTION", "Keep_Alive"}},
                    [](const cgi::RequestRecord& r) { EXPECT_TRUE(r.KeepAlive); }},
        CaptureCase{"KeepAliveNotFromHyphen", {{"HTTP_CONNECTION", "keep-alive"}},
                    [](const cgi::RequestRecord& r) { EXPECT_FALSE(r.KeepAlive); }},
        CaptureCase{"KeepAliveNeverCleared", {{"HTTP_KEEP_ALIVE", "YES"}, {"HTTP_CONNECTION", "close"}},
                    [](const cgi::RequestRecord& r) { EXPECT_TRUE(r.KeepAlive); }},
        CaptureCase{"HostLaterWins", {{"HTTP_HOST", "a"}, {"HOST", "b"}, {"ACCEPT_LANGUAGE", "fr"}, {"HTTP_ACCEPT_LANGUAGE", "de"}},
                    [](const cgi::RequestRecord& r) {
                        EXPECT_EQ(r.HttpHost, "b");
                        EXPECT_EQ(r.AcceptLanguage, "de");
                    }},
        CaptureCase{"HttpHostLaterWins", {{"HOST", "b"}, {"HTTP_HOST", "a"}},
                    [](const cgi::RequestRecord& r) { EXPECT_EQ(r.HttpHost, "a"); }}),
    [](const ::testing::TestParamInfo<CaptureCase>& p) { return std::string(p.param.name); });

class RequestTest : public CgiTest {};

TEST_F(RequestTest, EveryEntryGoesToExtraHeadersRawAndInOrder) {
    StartRequest({"PATH_INFO=\\a\\", "Path=/bin", "X_OTHER=a=b", "EMPTY="});
    ASSERT_EQ(cgi::ExtraHeaders.Count(), 4);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PATH_INFO", "\\a\\"}, {"Path", "/bin"}, {"X_OTHER", "a=b"}, {"EMPTY", ""}};
    for (int16_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(cgi::ExtraHeaders[i].Name, expected[static_cast<size_t>(i - 1)].first);
        EXPECT_EQ(cgi::ExtraHeaders[i].Value, expected[static_cast<size_t>(i - 1)].second);
    }
    EXPECT_EQ(cgi::Request.EnvPath, "/bin");
    EXPECT_EQ(cgi::FindExtraHeader("x_other"), "a=b");
    EXPECT_EQ(cgi::FindExtraHeader("PATH"), "/bin");
    EXPECT_EQ(cgi::FindExtraHeader("missing"), "");
}

TEST_F(RequestTest, FindExtraHeaderTakesTheFirstMatchAndAnswersEmptyOnAnEmptyTable) {
    EXPECT_EQ(cgi::FindExtraHeader("a"), "");
    cgi::StoreHeader("Accept", "1");
    cgi::StoreHeader("ACCEPT", "2");
    EXPECT_EQ(cgi::ExtraHeaders.Count(), 2);
    EXPECT_EQ(cgi::FindExtraHeader("accept"), "1");
}

TEST_F(RequestTest, EnvironmentIsEnumeratedFromOne) {
    ScopedEnvironment environment({{"A", "1"}, {"B", "2=3"}});
    EXPECT_EQ(platform::EnvironmentEntry(1), "A=1");
    EXPECT_EQ(platform::EnvironmentEntry(2), "B=2=3");
    EXPECT_EQ(platform::EnvironmentEntry(3), "");
    EXPECT_EQ(platform::EnvironmentEntry(0), "");
    EXPECT_EQ(platform::EnvironmentEntry(-1), "");
}

TEST_F(RequestTest, EnvironmentOf32767EntriesFitsAndOneMoreOverflows) {
    Entries entries;
    for (int i = 0; i < 32767; ++i) entries.emplace_back(std::string("V").append(std::to_string(i)), "x");
    StartRequest(Listed(entries));
    EXPECT_EQ(cgi::ExtraHeaders.Count(), 32767);
    EXPECT_EQ(Output(), "");
    entries.emplace_back("ONE_MORE", "x");
    EXPECT_THROW(StartRequest(Listed(entries)), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("", "GetEnvironmentVariables", FailureInfo("GetEnvironmentVariables", 6, "Overflow")));
}

TEST_F(RequestTest, EntryWithoutEqualsFailsAndAnEmptyEntryEndsTheList) {
    StartRequest({"A=1", "", "NOEQUALS"}); // stops at the empty entry
    EXPECT_EQ(cgi::ExtraHeaders.Count(), 1);
    EXPECT_EQ(Output(), "");
    EXPECT_THROW(StartRequest({"A=1", "NOEQUALS", "B=2"}), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("", "GetEnvironmentVariables",
                                  FailureInfo("GetEnvironmentVariables", 5, "Invalid procedure call or argument")));
}

struct ConversionCase {
    const char* name;
    std::string variable;
    std::string value;
    int number;
    std::string description;
};

class ConversionFailureTest : public CgiTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionFailureTest, EndsTheRunUnderGetEnvironmentVariables) {
    const ConversionCase& c = GetParam();
    EXPECT_THROW(StartRequest({"REQUEST_METHOD=GET", c.variable + "=" + c.value}), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("", "GetEnvironmentVariables",
                                  FailureInfo("GetEnvironmentVariables", c.number, c.description)));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConversionFailureTest,
    ::testing::Values(ConversionCase{"EmptyPort", "SERVER_PORT", "", 13, "Type mismatch"},
                      ConversionCase{"WordPort", "SERVER_PORT", "http", 13, "Type mismatch"},
                      ConversionCase{"PortPast16Bits", "SERVER_PORT", "65535", 6, "Overflow"},
                      ConversionCase{"EmptyLength", "CONTENT_LENGTH", "", 13, "Type mismatch"},
                      ConversionCase{"FractionLength", "CONTENT_LENGTH", "1.5", 13, "Type mismatch"},
                      ConversionCase{"LengthPast32Bits", "CONTENT_LENGTH", "4294967296", 6, "Overflow"}),
    [](const ::testing::TestParamInfo<ConversionCase>& p) { return std::string(p.param.name); });

// ---- Accepted media types ------------------------------------------------

using Types = std::vector<std::pair<std::string, std::string>>;

Types AcceptedTypes() {
    Types result;
    for (const cgi::NameValue& type : cgi::AcceptTypes) result.emplace_back(type.Name, type.Value);
    return result;
}

struct AcceptCase {
    const char* name;
    std::string httpAccept;
    Types expected;
};

class ParseAcceptInfoTest : public CgiTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(ParseAcceptInfoTest, SplitsTheList) {
    StartRequest({"HTTP_ACCEPT=" + GetParam().httpAccept});
    cgi::ParseAcceptInfo();
    EXPECT_EQ(AcceptedTypes(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ParseAcceptInfoTest,
    ::testing::Values(
        AcceptCase{"TypeAndParameters", "text/html, image/gif;q=0.5", {{"text/html", "Yes"}, {"image/gif", "q=0.5"}}},
        AcceptCase{"SeveralParametersKeptTogether", "a/b;q=1;level=2", {{"a/b", "q=1;level=2"}}},
        AcceptCase{"BlanksAroundTrimmed", "  a/b ;  q=1 ,c/d  ", {{"a/b", "q=1"}, {"c/d", "Yes"}}},
        AcceptCase{"EmptyItemBetweenCommas", "a/b, ,c/d", {{"a/b", "Yes"}, {"", "Yes"}, {"c/d", "Yes"}}},
        AcceptCase{"OnlyBlanks", "   ", {{"", "Yes"}}},
        AcceptCase{"TrailingComma", "a/b,", {{"a/b", "Yes"}}},
        AcceptCase{"TrailingCommaAndBlanks", "a/b,   ", {{"a/b", "Yes"}}},
        AcceptCase{"EmptyParameters", "a/b;", {{"a/b", ""}}},
        AcceptCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<AcceptCase>& p) { return std::string(p.param.name); });

struct WebSiteCase {
    const char* name;
    std::string file;
    std::string httpAccept;
    Types expected;
};

class WebSiteAcceptTest : public CgiTest, public ::testing::WithParamInterface<WebSiteCase> {};

TEST_P(WebSiteAcceptTest, ReadsTheListFromTheFile) {
    cgi_test::ScopedDrives drives;
    drives.Write("c/website/Accept.TXT", GetParam().file);
    StartRequest({"HTTP_ACCEPT=c:\\WebSite\\accept.txt"});
    cgi::WebSiteAccept();
    EXPECT_EQ(cgi::Request.HttpAccept, GetParam().httpAccept);
    cgi::ParseAcceptInfo();
    EXPECT_EQ(AcceptedTypes(), GetParam().expected);
    EXPECT_EQ(platform::FreeFile(), 1); // the slot was closed
}

INSTANTIATE_TEST_SUITE_P(
    Files, WebSiteAcceptTest,
    ::testing::Values(
        WebSiteCase{"TwoLines", "text/html\r\nimage/gif\r\n", "text/html, image/gif",
                    {{"text/html", "Yes"}, {"image/gif", "Yes"}}},
        WebSiteCase{"FirstLineEmpty", "\r\ntext/html\r\n", "text/html", {{"text/html", "Yes"}}},
        WebSiteCase{"LinuxLineEnds", "text/html\nimage/gif;q=0.2", "text/html, image/gif;q=0.2",
                    {{"text/html", "Yes"}, {"image/gif", "q=0.2"}}},
        WebSiteCase{"EmptyFile", "", "", {}}),
    [](const ::testing::TestParamInfo<WebSiteCase>& p) { return std::string(p.param.name); });

TEST_F(RequestTest, WebSiteAcceptWithoutItsFileEndsTheRun) {
    cgi_test::ScopedDrives drives;
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"C:\\accept.txt", 53, "File not found"}, {"C:\\nofolder\\accept.txt", 76, "Path not found"}};
    for (const auto& [path, number, description] : cases) {
        cgi_test::MemoryFile out;
        cgi::ResetRun();
        cgi::CaptureRequest({{"HTTP_ACCEPT=" + path}, "", platform::NoHandle, out.handle()});
        EXPECT_THROW(cgi::WebSiteAccept(), cgi::RunEnded);
        EXPECT_EQ(out.Content(), ErrorPage("", "WebSiteAccept", FailureInfo("WebSiteAccept", number, description)));
        platform::CloseAll();
    }
}

// ---- Initialize ------------------------------------------------------------

TEST_F(RequestTest, InitializeCapturesTheRequestAndDecodesItsForm) {
    cgi_test::ScopedDrives drives;
    drives.Write("c/accept.lst", "text/html\r\nimage/png;q=0.1\r\n");
    ScopedEnvironment environment({{"MORVANE_ROOT", drives.root()},
                                   {"SERVER_SOFTWARE", "WebSite/3.5"},
                                   {"HTTP_ACCEPT", "C:\\ACCEPT.LST"},
                                   {"REQUEST_METHOD", "Get"},
                                   {"QUERY_STRING", "edit=bob&x=%41"}});
    // Left-overs of an earlier request are cleared first.
    StartRequest({"SERVER_PORT=99"});
    cgi::StoreField("stale", "1");
    cgi::StoreHeader("stale", "1");
    const platform::Handle output = platform::GetStdHandle(platform::StdStream::Output);
    platform::SetStdHandle(platform::StdStream::Output, out_.handle());
    cgi::Initialize();
    platform::SetStdHandle(platform::StdStream::Output, output);
    EXPECT_EQ(cgi::StdOut, out_.handle());
    EXPECT_EQ(cgi::Request.ServerPort, 0);
    EXPECT_EQ(cgi::Request.HttpAccept, "text/html, image/png;q=0.1");
    EXPECT_EQ(AcceptedTypes(), (Types{{"text/html", "Yes"}, {"image/png", "q=0.1"}}));
    EXPECT_EQ(Fields(), (std::vector<std::pair<std::string, std::string>>{{"edit", "bob"}, {"x", "A"}}));
    EXPECT_EQ(cgi::ExtraHeaders.Count(), 5);
    EXPECT_EQ(cgi::Request.ExePath, platform::ExeFolder() + "\\unit_tests.exe");
    EXPECT_EQ(Output(), "");
}

TEST_F(RequestTest, InitializeReadsAnUrlEncodedPost) {
    cgi_test::MemoryFile input("a=1&b=2&c=3");
    cgi::Initialize({{"REQUEST_METHOD=post", "CONTENT_TYPE=Application/X-WWW-Form-Urlencoded", "CONTENT_LENGTH=7"},
                     "C:\\MorvaneWWW.exe", input.handle(), out_.handle()});
    EXPECT_EQ(cgi::Request.ExePath, "C:\\MorvaneWWW.exe");
    EXPECT_EQ(Fields(), (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(Output(), "");
}

} // namespace

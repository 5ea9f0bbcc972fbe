// Whole runs of MorvaneWWW.exe, as a web server starts it, compared byte for
// byte. Every case ends before the application is called, so what is checked
// here is the request layer's own doing.
#include "tests/support/error_page.h"
#include "tests/support/process_runner.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

using testing_support::ErrorPage;
using testing_support::FailureInfo;
using testing_support::ProcessRequest;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::TempFolder;

// The CGI header that opens every page: the Content-type line and the empty line that ends the
// headers.
const std::string kHeader = "Content-type: text/html\r\n\r\n";

// A drives folder with copies of the executable where a web server would
// keep it, at a drive's root, and in a folder whose name needs escaping.
class RequestLayerProcess : public ::testing::Test {
protected:
    // Built once for the whole suite. It puts copies in the folder a server would use, at the root
    // of drive c, and in a folder whose name holds &, < and >, which an error page must escape.
    static void SetUpTestSuite() {
        drives_ = new TempFolder();
        const std::string root = drives_->path();
        for (const std::string folder : {"/c/cgi-bin/secure", "/c", "/c/a&b<c>"}) {
            std::filesystem::create_directories(root + folder);
            std::filesystem::copy_file(MORVANE_EXE, root + folder + "/MorvaneWWW.exe",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    // drives_ is a raw pointer, so the folder outlives every test in the suite and is removed
    // once, here.
    static void TearDownTestSuite() {
        delete drives_;
        drives_ = nullptr;
    }

    static std::string Root() { return drives_->path(); }
    static std::string SecureExe() { return Root() + "/c/cgi-bin/secure/MorvaneWWW.exe"; }
    // SecureExe as an error page shows it: the c folder becomes drive C: and slashes become
    // backslashes.
    static constexpr const char* kSecurePath = "C:\\cgi-bin\\secure\\MorvaneWWW.exe";

    // MORVANE_ROOT is appended after the caller's variables, so each case lists only the CGI
    // variables it tests. The program defaults to the copy in cgi-bin\secure.
    static ProcessResult Run(std::vector<std::string> environment, const std::string& input = "",
                             std::vector<std::string> arguments = {}, const std::string& program = SecureExe()) {
        environment.push_back("MORVANE_ROOT=" + Root());
        return RunProcess(ProcessRequest{program, std::move(arguments), std::move(environment), input});
    }

    static TempFolder* drives_;
};

TempFolder* RequestLayerProcess::drives_ = nullptr;

// ---- The interactive notice ------------------------------------------------------

class InteractiveNotice : public RequestLayerProcess, public ::testing::WithParamInterface<std::vector<std::string>> {};

// Each command line below holds the word "interactive" in some letter case: alone, with a prefix,
// or inside a second argument. Each one must give the same notice on standard error, nothing on
// standard output, and exit code 0.
TEST_P(InteractiveNotice, WritesNothingToStandardOutput) {
    const ProcessResult result = Run({"REQUEST_METHOD=HEAD"}, "", GetParam());
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "[stop] CGI: This is a CGI program for the Web Server.\n");
    EXPECT_EQ(result.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, InteractiveNotice,
                         ::testing::Values(std::vector<std::string>{"interactive"},
                                           std::vector<std::string>{"NonInteractive"},
                                           std::vector<std::string>{"/INTERACTIVE"},
                                           std::vector<std::string>{"-x", "start Interactive mode"}));

// ---- Replies that end the run early ----------------------------------------------

struct ReplyCase {
    // The lambda at the end of INSTANTIATE_TEST_SUITE_P uses name as the test's name, so it must
    // be a valid, unique identifier.
    const char* name;
    std::vector<std::string> environment;
    std::string expected;
};

class EarlyReply : public RequestLayerProcess, public ::testing::WithParamInterface<ReplyCase> {};

// Every case sends the body "a=1". The reply must match byte for byte, with nothing on standard
// error and exit code 0.
TEST_P(EarlyReply, IsWrittenExactly) {
    const ProcessResult result = Run(GetParam().environment, "a=1");
    EXPECT_EQ(result.out, GetParam().expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
}

const std::string kUnhandledMethod = kHeader + "Unhandled method\r\n";

// shown is the content type as it appears on the page, already HTML-escaped. For example,
// text/<script>&"x" appears as text/&lt;script&gt;&amp;&quot;x&quot;.
std::string UnhandledType(const std::string& shown) {
    return kHeader + "<html><body>Unhandled content type:<br>\r\n" + shown + "</body></html>\r\n";
}

// MultipartInOtherCase reaches the content-type reply although its method is "post" in lower case,
// so the method is accepted in any case. Yet "Multipart" with a capital letter, and a urlencoded
// type with a charset, both get the unhandled reply.
INSTANTIATE_TEST_SUITE_P(
    Requests, EarlyReply,
    ::testing::Values(
        ReplyCase{"Head", {"REQUEST_METHOD=HEAD"}, kUnhandledMethod},
        ReplyCase{"EmptyMethod", {"REQUEST_METHOD="}, kUnhandledMethod},
        ReplyCase{"NoMethod", {"QUERY_STRING=a=1"}, kUnhandledMethod},
        ReplyCase{"Put", {"REQUEST_METHOD=PUT", "CONTENT_TYPE=application/x-www-form-urlencoded"}, kUnhandledMethod},
        ReplyCase{"PostWithoutContentType", {"REQUEST_METHOD=POST", "CONTENT_LENGTH=3"}, UnhandledType("")},
        ReplyCase{"UrlEncodedWithCharset",
                  {"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded; charset=utf-8"},
                  UnhandledType("application/x-www-form-urlencoded; charset=utf-8")},
        ReplyCase{"MultipartInOtherCase",
                  {"REQUEST_METHOD=post", "CONTENT_TYPE=Multipart/form-data; boundary=x"},
                  UnhandledType("Multipart/form-data; boundary=x")},
        ReplyCase{"ContentTypeIsEscaped",
                  {"REQUEST_METHOD=POST", "CONTENT_TYPE=text/<script>&\"x\""},
                  UnhandledType("text/&lt;script&gt;&amp;&quot;x&quot;")}),
    [](const ::testing::TestParamInfo<ReplyCase>& p) { return std::string(p.param.name); });

// ---- Error pages -------------------------------------------------------------------

struct PageCase {
    // Tests take name as the case's name; exePath is empty for cases whose page shows no
    // executable path.
    const char* name;
    std::vector<std::string> environment;
    std::string input;
    std::string exePath; // as the page shows it
    std::string function;
    std::string info;
};

class ErrorPageRun : public RequestLayerProcess, public ::testing::WithParamInterface<PageCase> {};

// The whole page is compared with the one ErrorPage builds, and exit code 1 marks an error page.
TEST_P(ErrorPageRun, IsWrittenExactly) {
    const PageCase& c = GetParam();
    const ProcessResult result = Run(c.environment, c.input);
    EXPECT_EQ(result.out, ErrorPage(c.exePath, c.function, c.info));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 1);
}

const std::string kInvalid = "Invalid procedure call or argument";

// In every GetEnvironmentVariables case exePath is empty, so those pages show no path. 4294967296
// is 2^32, one past the largest unsigned 32-bit value. In the last two cases the body is shorter
// than CONTENT_LENGTH, or longer, and the error still comes from the pairs inside the length.
INSTANTIATE_TEST_SUITE_P(
    Requests, ErrorPageRun,
    ::testing::Values(
        PageCase{"PercentAtEnd", {"REQUEST_METHOD=GET", "QUERY_STRING=x=100%"}, "",
                 "C:\\cgi-bin\\secure\\MorvaneWWW.exe", "Unescape", FailureInfo("Unescape", 5, kInvalid)},
        PageCase{"NotHexadecimal", {"REQUEST_METHOD=Get", "QUERY_STRING=a=1&x=%G1"}, "",
                 "C:\\cgi-bin\\secure\\MorvaneWWW.exe", "Unescape", FailureInfo("Unescape", 13, "Type mismatch")},
        PageCase{"PairWithoutEquals", {"REQUEST_METHOD=GET", "QUERY_STRING=flag&a=1"}, "",
                 "C:\\cgi-bin\\secure\\MorvaneWWW.exe", "ParseQueryString", FailureInfo("ParseQueryString", 5, kInvalid)},
        PageCase{"BadPortNamesNoPath", {"REQUEST_METHOD=GET", "SERVER_PORT=http"}, "", "",
                 "GetEnvironmentVariables", FailureInfo("GetEnvironmentVariables", 13, "Type mismatch")},
        PageCase{"EmptyContentLength", {"REQUEST_METHOD=POST", "CONTENT_LENGTH="}, "", "",
                 "GetEnvironmentVariables", FailureInfo("GetEnvironmentVariables", 13, "Type mismatch")},
        PageCase{"ContentLengthPast32Bits", {"CONTENT_LENGTH=4294967296"}, "", "", "GetEnvironmentVariables",
                 FailureInfo("GetEnvironmentVariables", 6, "Overflow")},
        PageCase{"EntryWithoutEquals", {"REQUEST_METHOD=GET", "NOEQUALS"}, "", "", "GetEnvironmentVariables",
                 FailureInfo("GetEnvironmentVariables", 5, kInvalid)},
        PageCase{"AcceptFileMissing",
                 {"SERVER_SOFTWARE=WebSite Pro/3.0", "HTTP_ACCEPT=C:\\accept.txt", "REQUEST_METHOD=GET"}, "",
                 "C:\\cgi-bin\\secure\\MorvaneWWW.exe", "WebSiteAccept", FailureInfo("WebSiteAccept", 53, "File not found")},
        PageCase{"BodyNamesTheBadPair",
                 {"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded", "CONTENT_LENGTH=8"},
                 "a=1&flagIgnoredBeyondTheLength", "C:\\cgi-bin\\secure\\MorvaneWWW.exe", "ParseQueryString",
                 FailureInfo("ParseQueryString", 5, kInvalid)},
        PageCase{"HugeContentLengthTinyBody",
                 {"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded", "CONTENT_LENGTH=2000000000"},
                 "a=1&x=%zz", "C:\\cgi-bin\\secure\\MorvaneWWW.exe", "Unescape",
                 FailureInfo("Unescape", 13, "Type mismatch")}),
    [](const ::testing::TestParamInfo<PageCase>& p) { return std::string(p.param.name); });

TEST_F(RequestLayerProcess, ExecutablePathInWindowsForm) {
    // A query string whose only pair has no '=' fails in ParseQueryString. That gives a page that
    // shows the executable's path, which is what this test checks.
    const std::vector<std::string> bad = {"REQUEST_METHOD=GET", "QUERY_STRING=flag"};
    const std::string info = FailureInfo("ParseQueryString", 5, kInvalid);
    // At a drive's root the folder already ends in a backslash.
    EXPECT_EQ(Run(bad, "", {}, Root() + "/c/MorvaneWWW.exe").out,
              ErrorPage("C:\\\\MorvaneWWW.exe", "ParseQueryString", info));
    EXPECT_EQ(Run(bad, "", {}, Root() + "/c/a&b<c>/MorvaneWWW.exe").out,
              ErrorPage("C:\\a&amp;b&lt;c&gt;\\MorvaneWWW.exe", "ParseQueryString", info));
    // Outside the drives folder: C: and the whole Linux path.
    std::string outside = "C:";
    // The canonical build path with C: in front and each '/' turned into '\'. For example,
    // /tmp/b/MorvaneWWW.exe becomes C:\tmp\b\MorvaneWWW.exe.
    for (const char c : std::filesystem::canonical(MORVANE_EXE).string()) outside += c == '/' ? '\\' : c;
    std::string escaped;
    // Only '&' is escaped when the expected path is built, so the build path is taken to hold no
    // '<', '>' or '"'.
    for (const char c : outside) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    EXPECT_EQ(Run(bad, "", {}, MORVANE_EXE).out, ErrorPage(escaped, "ParseQueryString", info));
}

TEST_F(RequestLayerProcess, CountPast32767EndsWithTheOverflowPage) {
    std::string body;
    // Builds "f0=1&f1=1&...&f39999=1". Its 40000 fields pass 32767, the largest signed 16-bit
    // count, and StoreField reports error 6, Overflow.
    for (int i = 0; i < 40000; ++i) body += (i > 0 ? "&f" : "f") + std::to_string(i) + "=1";
    const ProcessResult result = Run({"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                                      "CONTENT_LENGTH=" + std::to_string(body.size())},
                                     body);
    EXPECT_EQ(result.out, ErrorPage(kSecurePath, "StoreField", FailureInfo("StoreField", 6, "Overflow")));
    EXPECT_EQ(result.exitCode, 1);
}

// ---- A body through a pipe -----------------------------------------------------

struct PipedResult {
    std::string out;
    int exitCode = -1;
    // Peak resident memory of the child in KiB, the highest value sampled while it ran.
    long maxResidentKiB = 0;
};

// Runs the executable with standard input on a pipe that a writer fills piece
// by piece, pausing between pieces, as a slow client's body reaches a server.
PipedResult RunWithPipe(const std::string& program, std::vector<std::string> environment, const std::string& body,
                        size_t piece) {
    // A child that stops reading early must fail the test, not end it.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    // Close-on-exec: the child gets only the read end, as its standard input.
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Standard output goes to a temporary file, not a pipe, so a child that writes a large page
    // never blocks on a full pipe while this thread is still writing input.
    std::FILE* out = std::tmpfile();
    // Started as every run of the tests is (a launcher, when one is set).
    const pid_t child = testing_support::StartProcess(program, {}, std::move(environment), in[0], fileno(out), STDERR_FILENO);
    ::close(in[0]);
    PipedResult result;
    // The peak is sampled while the child runs (see testing_support::PeakRssKiB).
    for (size_t done = 0; done < body.size(); done += piece) {
        // Sampled before each piece, so the peak reflects memory the child holds while it waits
        // for more of the body.
        result.maxResidentKiB = std::max(result.maxResidentKiB, testing_support::PeakRssKiB(child));
        const size_t size = std::min(piece, body.size() - done);
        // A short write, or EPIPE now that SIGPIPE is ignored, stops the feeding. The page and
        // exit code are still collected and checked.
        if (::write(in[1], body.data() + done, size) != static_cast<ssize_t>(size)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(in[1]);
    int status = 0;
    // Waits with WNOHANG instead of blocking, so memory keeps being sampled until the child exits;
    // EINTR is retried.
    for (;;) {
        result.maxResidentKiB = std::max(result.maxResidentKiB, testing_support::PeakRssKiB(child));
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A run ended by a signal is reported as 128 plus the signal number, as shells do.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::rewind(out);
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) result.out.append(buffer, got);
    std::fclose(out);
    return result;
}

TEST_F(RequestLayerProcess, BodyArrivingInPiecesIsReadWhole) {
    // Only the last piece holds the bad pair: a reader that stops early never sees it.
    std::string body;
    // 300 pairs of "fieldN=value&", then "flag" with no '=', so only the last piece holds the pair
    // that fails.
    for (int i = 0; i < 300; ++i) body += "field" + std::to_string(i) + "=value&";
    body += "flag";
    const PipedResult result =
        RunWithPipe(SecureExe(),
                    {"MORVANE_ROOT=" + Root(), "REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                     "CONTENT_LENGTH=" + std::to_string(body.size())},
                    body, 500);
    EXPECT_EQ(result.out, ErrorPage(kSecurePath, "ParseQueryString", FailureInfo("ParseQueryString", 5, kInvalid)));
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(RequestLayerProcess, HugeContentLengthReservesNoMemory) {
    // A 12-byte body sent in 4-byte pieces while CONTENT_LENGTH claims 2000000000. The page still
    // names the bad pair, so the child parsed what arrived when the input ended.
    const PipedResult result =
        RunWithPipe(SecureExe(),
                    {"MORVANE_ROOT=" + Root(), "REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                     "CONTENT_LENGTH=2000000000"},
                    "a=1&b=2&flag", 4);
    EXPECT_EQ(result.out, ErrorPage(kSecurePath, "ParseQueryString", FailureInfo("ParseQueryString", 5, kInvalid)));
    // Far below the 2 GB claimed, sanitizers' own memory included.
    EXPECT_LT(result.maxResidentKiB, 256 * 1024);
}

} // namespace

// Hostile requests against the built executable. Each one must end with a
// clear error page or the correct result: never a signal, never a hang,
// never memory that grows with what a request claims instead of what it sends.
#include "tests/support/process_runner.h"

#include <gtest/gtest.h>

#include <string>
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
        body += "f" + std::to_string(i) + "=1";
    }
    return body;
}

std::string AllHighBytes() {
    std::string bytes;
    for (int c = 0x80; c <= 0xFF; ++c) bytes += static_cast<char>(c);
    return bytes;
}

std::string Post(const std::string& length) { return "CONTENT_LENGTH=" + length; }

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

// The label of an error page ("" when the output is none), from its function line.
std::string PageLabel(const std::string& out) {
    const std::string tag = "<b>Function:</b>";
    const size_t at = out.find(tag);
    if (at == std::string::npos) return "";
    const size_t from = at + tag.size();
    return out.substr(from, out.find("<br>", from) - from);
}

class BadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsCleanly) {
    const BadInput& input = GetParam();
    TempFolder root;
    ProcessRequest request{MORVANE_EXE, {}, {"MORVANE_ROOT=" + root.path()}, input.body};
    request.environment.insert(request.environment.end(), input.environment.begin(), input.environment.end());
    request.timeoutSeconds = kTimeoutSeconds;
    const ProcessResult result = RunProcess(request);

    ASSERT_FALSE(result.timedOut) << "still running after " << kTimeoutSeconds << " s";
    ASSERT_EQ(result.signal, 0) << "ended by a signal; stderr:\n" << result.err.substr(0, 2000);
    EXPECT_EQ(result.err, "");
    EXPECT_LT(result.peakRssKiB, kMemoryCapKiB);
    ASSERT_TRUE(result.out.starts_with("Content-type: text/html\r\n")) << result.out.substr(0, 300);

    switch (input.outcome) {
    case Outcome::ErrorPage:
        EXPECT_EQ(PageLabel(result.out), input.label) << result.out.substr(0, 1000);
        EXPECT_NE(result.out.find("<li>" + input.text + "</ul>"), std::string::npos) << result.out.substr(0, 1000);
        EXPECT_TRUE(result.out.ends_with("the administrator of this service.\r\n</body></html>\r\n"));
        EXPECT_EQ(result.exitCode, 1);
        break;
    case Outcome::Reply:
        EXPECT_EQ(result.out, input.text);
        break;
    case Outcome::Accepted:
        EXPECT_FALSE(IsDecodingLabel(PageLabel(result.out))) << result.out.substr(0, 1000);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, BadInputTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<BadInput>& param) { return param.param.name; });

} // namespace

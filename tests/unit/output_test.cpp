#include "cgi/error_page.h"
#include "cgi/output.h"
#include "cgi/request.h"
#include "platform/clock.h"
#include "tests/unit/cgi_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <tuple>
#include <regex>

namespace {

using cgi_test::CgiTest;
using cgi_test::ErrorPage;
using cgi_test::FailureInfo;

class OutputTest : public CgiTest {};

TEST_F(OutputTest, WritersAppendLineEndsOnlyForSend) {
    cgi::SendB("abc");
    cgi::Send("");
    cgi::Send("x y");
    cgi::SendB(std::string("\0\xff", 2));
    EXPECT_EQ(Output(), std::string("abc\r\nx y\r\n\0\xff", 12));
}

TEST_F(OutputTest, HeaderIsWrittenOnce) {
    EXPECT_FALSE(cgi::HeaderSent);
    cgi::SendHeader();
    cgi::SendHeader();
    cgi::Send("body");
    EXPECT_TRUE(cgi::HeaderSent);
    EXPECT_EQ(Output(), "Content-type: text/html\r\n\r\nbody\r\n");
}

TEST_F(OutputTest, ADownloadsHeaderIsWrittenOnceAndNoPageHeaderFollowsIt) {
    const std::string_view fields[] = {"Content-Disposition: attachment; filename=\"a b.csv\"", "X-Other: 1"};
    cgi::SendResponseHeader("text/csv", fields);
    cgi::SendResponseHeader("text/plain");
    cgi::SendHeader();
    cgi::SendB("a,b\r\n");
    EXPECT_TRUE(cgi::HeaderSent);
    EXPECT_EQ(Output(), "Content-Type: text/csv\r\nContent-Disposition: attachment; filename=\"a b.csv\"\r\n"
                        "X-Other: 1\r\n\r\na,b\r\n");
}

TEST_F(OutputTest, ADownloadsHeaderLineThatWouldBreakIsRefusedWithNothingOfItWritten) {
    const struct {
        std::string type;
        std::string field;
    } cases[] = {
        {"text/csv\r\nSet-Cookie: a=b", "X: 1"},
        {"text/csv", "X: 1\nSet-Cookie: a=b"},
        {"text/csv", "X: 1\r"},
        {"text/csv", std::string("X: 1\0", 5)},
        {std::string("text/csv\0", 9), "X: 1"},
    };
    for (const auto& c : cases) {
        out_.Clear();
        StartRequest({});
        const std::string_view fields[] = {c.field};
        EXPECT_THROW(cgi::SendResponseHeader(c.type, fields), cgi::RunEnded);
        // The error page, with the header of a page: none of the download's lines.
        EXPECT_EQ(Output(), ErrorPage("", "SendResponseHeader",
                                      FailureInfo("SendResponseHeader", 5, "Invalid procedure call or argument")))
            << c.field;
    }
}

TEST_F(OutputTest, AnErrorPageAfterADownloadsHeaderAddsNoHeaderOfItsOwn) {
    cgi::SendResponseHeader("text/csv");
    cgi::SendB("a,b\r\n");
    EXPECT_THROW(cgi::Guarded("ForEachAccount", [] { platform::Raise(platform::ERR_DEVICE_IO); }), cgi::RunEnded);
    const std::string output = Output();
    EXPECT_TRUE(output.starts_with("Content-Type: text/csv\r\n\r\na,b\r\n<html>")) << output;
    EXPECT_EQ(output.find("Content-type"), std::string::npos) << output;
}

TEST_F(OutputTest, LargeOutputArrivesWholeAndInOrder) {
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "line " + std::to_string(i);
        cgi::Send(line);
        expected += line + "\r\n";
    }
    EXPECT_EQ(Output(), expected);
}

TEST_F(OutputTest, WebDateIsTheCurrentHttpDate) {
    const std::time_t before = std::time(nullptr);
    const std::string date = cgi::WebDate();
    const std::time_t after = std::time(nullptr);
    static const std::regex shape(
        R"((Sun|Mon|Tue|Wed|Thu|Fri|Sat), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT)");
    ASSERT_TRUE(std::regex_match(date, shape)) << date;
    std::tm parsed{};
    std::istringstream text(date);
    text.imbue(std::locale::classic());
    text >> std::get_time(&parsed, "%a, %d %b %Y %H:%M:%S GMT");
    ASSERT_FALSE(text.fail()) << date;
    using namespace std::chrono;
    const year_month_day day{year{parsed.tm_year + 1900}, month{static_cast<unsigned>(parsed.tm_mon + 1)},
                             std::chrono::day{static_cast<unsigned>(parsed.tm_mday)}};
    ASSERT_TRUE(day.ok()) << date;
    const sys_seconds at = sys_days(day) + hours{parsed.tm_hour} + minutes{parsed.tm_min} + seconds{parsed.tm_sec};
    const std::time_t when = system_clock::to_time_t(at);
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
    static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    EXPECT_EQ(date.substr(0, 3), kWeekdays[weekday(sys_days(day)).c_encoding()]); // the day name agrees with the date
    EXPECT_EQ(Output(), "");
}

struct ClockCase {
    const char* what;
    std::chrono::sys_time<std::chrono::milliseconds> when;
    platform::SystemTime fields;
};

TEST(Clock, FieldsOfFixedInstants) {
    using namespace std::chrono;
    const ClockCase cases[] = {
        {"the epoch, a Thursday", sys_days{1970y / January / 1}, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {"the last millisecond of a leap day", sys_days{2000y / February / 29} + 23h + 59min + 59s + 999ms,
         {2000, 2, 2, 29, 23, 59, 59, 999}},
        {"midnight that starts a year", sys_days{2024y / January / 1}, {2024, 1, 1, 1, 0, 0, 0, 0}},
        {"past 32-bit seconds", sys_days{2038y / January / 19} + 3h + 14min + 8s + 1ms, {2038, 1, 2, 19, 3, 14, 8, 1}},
        {"a Saturday evening in December", sys_days{2023y / December / 30} + 18h + 5min, {2023, 12, 6, 30, 18, 5, 0, 0}},
    };
    for (const ClockCase& c : cases) {
        const platform::SystemTime t = platform::SystemTimeAt(c.when);
        EXPECT_EQ(std::tie(t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds),
                  std::tie(c.fields.year, c.fields.month, c.fields.dayOfWeek, c.fields.day, c.fields.hour,
                           c.fields.minute, c.fields.second, c.fields.milliseconds))
            << c.what;
    }
}

TEST(Clock, SystemTimeIsThePresentInstant) {
    using namespace std::chrono;
    const auto before = floor<milliseconds>(system_clock::now());
    const platform::SystemTime t = platform::GetSystemTime();
    const auto after = floor<milliseconds>(system_clock::now());
    const sys_days day{year{t.year} / month{t.month} / std::chrono::day{t.day}};
    const auto when = day + hours{t.hour} + minutes{t.minute} + seconds{t.second} + milliseconds{t.milliseconds};
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
    EXPECT_EQ(weekday{day}.c_encoding(), t.dayOfWeek);
}

struct PageCase {
    const char* name;
    platform::Failure failure;
    std::string expectedInfo;
};

class ErrorPageTest : public CgiTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ErrorPageTest, FailureUnderALabelWritesTheWholePage) {
    StartRequest({}, "C:\\cgi-bin\\MorvaneWWW.exe");
    EXPECT_THROW(cgi::Guarded("GetSmallField", [&] { throw GetParam().failure; }), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("C:\\cgi-bin\\MorvaneWWW.exe", "GetSmallField", GetParam().expectedInfo));
    EXPECT_EQ(cgi::ErrorFunction, "GetSmallField");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorPageTest,
    ::testing::Values(
        PageCase{"UnknownFormField", platform::Failure(cgi::ERR_UNKNOWN_FORM_FIELD),
                 "<li>Function: GetSmallField<li>32757 Unknown form field</ul>"},
        PageCase{"FileNotFound", platform::Failure(platform::ERR_FILE_NOT_FOUND),
                 FailureInfo("GetSmallField", 53, "File not found")},
        PageCase{"PathNotFound", platform::Failure(platform::ERR_PATH_NOT_FOUND),
                 FailureInfo("GetSmallField", 76, "Path not found")},
        PageCase{"DescriptionIsEscaped", platform::Failure(5, "a <b> & \"c\""),
                 FailureInfo("GetSmallField", 5, "a &lt;b&gt; &amp; &quot;c&quot;")},
        PageCase{"NumberOutsideTheCatalogue", platform::Failure(1234),
                 FailureInfo("GetSmallField", 1234, "Application-defined or object-defined error")}),
    [](const ::testing::TestParamInfo<PageCase>& p) { return std::string(p.param.name); });

TEST_F(OutputTest, ErrorPageEscapesTheExecutablePath) {
    StartRequest({}, "C:\\a&b<c>\"d\\MorvaneWWW.exe");
    EXPECT_THROW(cgi::Guarded("Send", [] { platform::Raise(platform::ERR_OVERFLOW); }), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("C:\\a&amp;b&lt;c&gt;&quot;d\\MorvaneWWW.exe", "Send", FailureInfo("Send", 6, "Overflow")));
}

TEST_F(OutputTest, ErrorPageAfterTheHeaderDoesNotRepeatIt) {
    cgi::SendHeader();
    cgi::Send("<p>partial");
    EXPECT_THROW(cgi::Guarded("FieldPresent", [] { platform::Raise(platform::ERR_INVALID_ARGUMENT); }),
                 cgi::RunEnded);
    EXPECT_EQ(Output(), "Content-type: text/html\r\n\r\n<p>partial\r\n" +
                            ErrorPage("", "FieldPresent",
                                      FailureInfo("FieldPresent", 5, "Invalid procedure call or argument"), false));
}

TEST_F(OutputTest, PageWrittenByTheApplicationGetsASecondHeader) {
    // The application writes its own content-type line and leaves HeaderSent clear.
    cgi::Send("Content-type: text/html");
    cgi::Send("");
    EXPECT_THROW(cgi::Guarded("GetSmallField", [] { platform::Raise(cgi::ERR_UNKNOWN_FORM_FIELD); }), cgi::RunEnded);
    EXPECT_EQ(Output(), "Content-type: text/html\r\n\r\n" +
                            ErrorPage("", "GetSmallField", "<li>Function: GetSmallField<li>32757 Unknown form field</ul>"));
}

TEST_F(OutputTest, InnermostGuardedRoutineNamesTheFailure) {
    // The outer routine's handler does not report again once the inner one has.
    EXPECT_THROW(cgi::Guarded("Initialize", [] { cgi::Guarded("StoreHeader", [] { platform::Raise(6); }); }),
                 cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("", "StoreHeader", FailureInfo("StoreHeader", 6, "Overflow")));
}

TEST_F(OutputTest, OutOfMemoryIsReportedLikeAnyFailure) {
    EXPECT_THROW(cgi::Guarded("ParseQueryString", [] { throw std::bad_alloc(); }), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("", "ParseQueryString", FailureInfo("ParseQueryString", 7, "Out of memory")));
}

TEST_F(OutputTest, StandardLibraryRefusalIsAnInvalidArgument) {
    EXPECT_THROW(cgi::Guarded("Escape", [] { return std::string("ab").substr(5); }), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("", "Escape", FailureInfo("Escape", 5, "Invalid procedure call or argument")));
}

TEST_F(OutputTest, SendErrorPageTakesACallersOwnMessage) {
    EXPECT_THROW(cgi::SendErrorPage("DecodeMultiPart", "my message"), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("", "DecodeMultiPart", "my message"));
}

TEST_F(OutputTest, ErrorPageEndsWithExitStatusOne) {
    try {
        cgi::SendErrorPage("main", "x");
        FAIL() << "SendErrorPage returned";
    } catch (const cgi::RunEnded& end) {
        EXPECT_EQ(end.exitCode, 1);
    }
}

} // namespace

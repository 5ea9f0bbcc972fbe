#include "cgi/form_fields.h"
#include "cgi/request.h"
#include "platform/std_io.h"
#include "tests/unit/cgi_test_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

namespace {

using cgi_test::CgiTest;
using cgi_test::ErrorPage;
using cgi_test::FailureInfo;
using cgi_test::MemoryFile;
using FieldList = std::vector<std::pair<std::string, std::string>>;

struct DecodeCase {
    const char* name;
    std::string query;
    FieldList expected;
};

class ParseQueryStringTest : public CgiTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(ParseQueryStringTest, StoresTheFields) {
    cgi::ParseQueryString(GetParam().query);
    EXPECT_EQ(Fields(), GetParam().expected);
    EXPECT_EQ(Output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Queries, ParseQueryStringTest,
    ::testing::Values(
        DecodeCase{"Empty", "", {}},
        DecodeCase{"EmptyValuesDropped", "a=1&b=&c=3", {{"a", "1"}, {"c", "3"}}},
        DecodeCase{"LoneEmptyValue", "edit=", {}},
        DecodeCase{"RepeatedNameMerged", "a=1&b=2&a=3", {{"a", "\"1\",\"3\""}, {"b", "2"}}},
        DecodeCase{"ThreeValuesWithOthersBetween", "x=1&y=0&x=2&z=9&x=3", {{"x", "\"1\",\"2\",\"3\""}, {"y", "0"}, {"z", "9"}}},
        DecodeCase{"EscapesAndPlus", "x=%41%42+c", {{"x", "AB c"}}},
        DecodeCase{"EscapedPlusStaysPlus", "x=a%2Bb", {{"x", "a+b"}}},
        DecodeCase{"ValueEndingInQuoteNotWrapped", "x=5%22&x=6", {{"x", "5\",\"6\""}}},
        DecodeCase{"NamesDifferingInCaseAreTwoFields", "A=1&a=2", {{"A", "1"}, {"a", "2"}}},
        DecodeCase{"NameNotDecoded", "my%20name=v&a+b=c", {{"my%20name", "v"}, {"a+b", "c"}}},
        DecodeCase{"TrailingAmpersand", "a=1&", {{"a", "1"}}},
        DecodeCase{"EmptyName", "=v", {{"", "v"}}},
        DecodeCase{"SecondEqualsBelongsToValue", "a=b=c", {{"a", "b=c"}}},
        DecodeCase{"HighBytesAndNul", "x=%e9%00%FF", {{"x", std::string("\xe9\0\xff", 3)}}}),
    [](const ::testing::TestParamInfo<DecodeCase>& p) { return std::string(p.param.name); });

struct FailureCase {
    const char* name;
    std::string query;
    std::string label;
    int number;
    std::string description;
};

class DecodeFailureTest : public CgiTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DecodeFailureTest, EndsTheRunWithTheErrorPage) {
    const FailureCase& c = GetParam();
    StartRequest({}, "C:\\MorvaneWWW.exe");
    EXPECT_THROW(cgi::ParseQueryString(c.query), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("C:\\MorvaneWWW.exe", c.label, FailureInfo(c.label, c.number, c.description)));
}

INSTANTIATE_TEST_SUITE_P(
    Queries, DecodeFailureTest,
    ::testing::Values(
        FailureCase{"PercentAtEnd", "x=100%", "Unescape", 5, "Invalid procedure call or argument"},
        FailureCase{"PercentWithOneCharacter", "x=%4", "Unescape", 5, "Invalid procedure call or argument"},
        FailureCase{"NotHexadecimal", "x=%G1", "Unescape", 13, "Type mismatch"},
        FailureCase{"SecondDigitNotHexadecimal", "a=1&x=%4-", "Unescape", 13, "Type mismatch"},
        FailureCase{"PairWithoutEquals", "flag&a=1", "ParseQueryString", 5, "Invalid procedure call or argument"},
        FailureCase{"LeadingEmptyPair", "&a=1", "ParseQueryString", 5, "Invalid procedure call or argument"},
        FailureCase{"EmptyPairBetween", "a=1&&b=2", "ParseQueryString", 5, "Invalid procedure call or argument"}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

class FormFieldsTest : public CgiTest {};

TEST_F(FormFieldsTest, UnescapeAndEscape) {
    EXPECT_EQ(cgi::Unescape(""), "");
    EXPECT_EQ(cgi::Unescape("+a+"), " a ");
    EXPECT_EQ(cgi::Unescape("%2b%2B%25"), "++%");
    EXPECT_EQ(cgi::Escape(""), "");
    EXPECT_EQ(cgi::Escape("aZ09 x"), "aZ09+x");
    EXPECT_EQ(cgi::Escape("a-b.c\n"), "a%2Db%2Ec%0A");
    EXPECT_EQ(cgi::Escape(std::string("\0\xff", 2)), "%00%FF");
    std::string every;
    for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
    EXPECT_EQ(cgi::Unescape(cgi::Escape(every)), every);
    EXPECT_EQ(Output(), "");
}

TEST_F(FormFieldsTest, LookUpIgnoresCaseAndTakesTheFirstMatch) {
    cgi::ParseQueryString("A=1&a=2&Other=x");
    EXPECT_EQ(cgi::GetSmallField("a"), "1");
    EXPECT_EQ(cgi::GetSmallField("A"), "1");
    EXPECT_EQ(cgi::GetSmallField("OTHER"), "x");
    EXPECT_EQ(cgi::GetSmallField("missing"), "");
    EXPECT_TRUE(cgi::FieldPresent("other"));
    EXPECT_FALSE(cgi::FieldPresent("missing"));
    // Fields stored after a look-up are found as well.
    cgi::StoreField("Late", "y");
    EXPECT_EQ(cgi::GetSmallField("late"), "y");
    EXPECT_EQ(Output(), "");
}

TEST_F(FormFieldsTest, EmptyTableIsAnErrorOnlyForGetSmallField) {
    EXPECT_FALSE(cgi::FieldPresent("edit"));
    StartRequest({}, "C:\\cgi-bin\\MorvaneWWW.exe");
    EXPECT_THROW(cgi::GetSmallField("edit"), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("C:\\cgi-bin\\MorvaneWWW.exe", "GetSmallField",
                                  "<li>Function: GetSmallField<li>32757 Unknown form field</ul>"));
}

TEST_F(FormFieldsTest, StoreFieldMergesEmptyValuesToo) {
    // Multipart input stores empty values, which merging must quote as well.
    cgi::StoreField("a", "");
    cgi::StoreField("a", "x");
    cgi::StoreField("a", "");
    EXPECT_EQ(Fields(), (FieldList{{"a", "\"\",\"x\",\"\""}}));
}

// The table changes only through the routines that keep its look-up indexes
// in step: a table emptied and filled again behind their back once left
// FieldPresent answering from positions of the old one.
template <class Table>
concept WritableTable = requires(Table& table) { table.Clear(); } || requires(Table& table) { table.Append({}); };
static_assert(!WritableTable<std::remove_reference_t<decltype(cgi::FormFields)>>);

TEST_F(FormFieldsTest, LookUpsFollowATableEmptiedAndFilledAgain) {
    cgi::StoreField("a", "1");
    EXPECT_EQ(cgi::GetSmallField("a"), "1"); // the case-blind index now covers entry 1
    StartRequest({});
    cgi::StoreField("b", "2");
    EXPECT_TRUE(cgi::FieldPresent("b"));
    EXPECT_EQ(cgi::GetSmallField("B"), "2");
    EXPECT_FALSE(cgi::FieldPresent("a"));
    cgi::StoreField("a", "3");
    EXPECT_EQ(Fields(), (FieldList{{"b", "2"}, {"a", "3"}}));
    EXPECT_EQ(cgi::GetSmallField("A"), "3");
}

TEST_F(FormFieldsTest, CountStopsAt32767WithTheOverflowPage) {
    std::string query;
    for (int i = 0; i < 32767; ++i) query.append("f").append(std::to_string(i)).append("=1&");
    query += "f0=again"; // a repeated name adds no entry
    cgi::ParseQueryString(query);
    EXPECT_EQ(cgi::FormFields.Count(), 32767);
    EXPECT_EQ(cgi::GetSmallField("F32766"), "1");
    EXPECT_EQ(cgi::GetSmallField("f0"), "\"1\",\"again\"");
    EXPECT_EQ(Output(), "");
    EXPECT_THROW(cgi::ParseQueryString("one=more"), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("", "StoreField", FailureInfo("StoreField", 6, "Overflow")));
    EXPECT_EQ(cgi::FormFields.Count(), 32767);
}

// ---- Url-encoded bodies --------------------------------------------------

struct BodyCase {
    const char* name;
    std::string body;
    int32_t contentLength;
    int32_t readCap; // 0: reads deliver what they can
    FieldList expected;
};

class UrlEncodedBodyTest : public CgiTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(UrlEncodedBodyTest, ReadsUpToContentLength) {
    const BodyCase& c = GetParam();
    MemoryFile input(c.body);
    StartRequest({"CONTENT_LENGTH=" + std::to_string(c.contentLength)}, "", input.handle());
    platform::SetReadSizeCap(c.readCap);
    cgi::GetURLEncodedInut();
    EXPECT_EQ(Fields(), c.expected);
    EXPECT_EQ(Output(), "");
}

std::string ManyFields(int count) {
    std::string body;
    for (int i = 0; i < count; ++i) body += (i > 0 ? "&n" : "n") + std::to_string(i) + "=v" + std::to_string(i);
    return body;
}

FieldList ManyFieldsDecoded(int count) {
    FieldList fields;
    for (int i = 0; i < count; ++i) fields.emplace_back("n" + std::to_string(i), "v" + std::to_string(i));
    return fields;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, UrlEncodedBodyTest,
    ::testing::Values(
        BodyCase{"Whole", "a=1&b=%41", 9, 0, {{"a", "1"}, {"b", "A"}}},
        BodyCase{"OneByteAtATime", "a=1&b=%41", 9, 1, {{"a", "1"}, {"b", "A"}}},
        BodyCase{"LargerThanOneRead", ManyFields(20000), static_cast<int32_t>(ManyFields(20000).size()), 0,
                 ManyFieldsDecoded(20000)},
        BodyCase{"LargeInSmallPieces", ManyFields(3000), static_cast<int32_t>(ManyFields(3000).size()), 7,
                 ManyFieldsDecoded(3000)},
        BodyCase{"CutAtContentLength", "a=1&b=2", 3, 0, {{"a", "1"}}},
        BodyCase{"ShorterThanClaimed", "a=1", 1000000, 2, {{"a", "1"}}},
        BodyCase{"HugeClaimTinyBody", "a=1&b=2", 2000000000, 0, {{"a", "1"}, {"b", "2"}}},
        BodyCase{"ZeroLength", "flag", 0, 0, {}},
        BodyCase{"NegativeLengthIsEmpty", "flag", -5, 0, {}},
        BodyCase{"MostNegativeLength", "flag", INT32_MIN, 0, {}}),
    [](const ::testing::TestParamInfo<BodyCase>& p) { return std::string(p.param.name); });

TEST_F(FormFieldsTest, NegativeLengthLeavesStandardInputUnread) {
    MemoryFile input("a=1");
    StartRequest({"CONTENT_LENGTH=-1"}, "", input.handle());
    cgi::GetURLEncodedInut();
    EXPECT_EQ(input.ReadOn(1), "a");
}

TEST_F(FormFieldsTest, BodyArrivingThroughASlowPipeIsReadWhole) {
    cgi_test::Pipe pipe;
    const std::string body = ManyFields(2000);
    std::thread writer([&] {
        for (size_t done = 0; done < body.size(); done += 1000) {
            const size_t piece = std::min<size_t>(1000, body.size() - done);
            if (!pipe.Write(body.data() + done, piece)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pipe.CloseWriter();
    });
    StartRequest({"CONTENT_LENGTH=" + std::to_string(body.size())}, "", pipe.reader());
    cgi::GetURLEncodedInut();
    writer.join();
    EXPECT_EQ(Fields(), ManyFieldsDecoded(2000));
}

TEST_F(FormFieldsTest, BadBodyIsReportedUnderTheDecoder) {
    MemoryFile input("a=1&x=%ZZ");
    StartRequest({"CONTENT_LENGTH=10"}, "", input.handle());
    platform::SetReadSizeCap(3);
    EXPECT_THROW(cgi::GetURLEncodedInut(), cgi::RunEnded);
    EXPECT_EQ(Output(), ErrorPage("", "Unescape", FailureInfo("Unescape", 13, "Type mismatch")));
}

} // namespace

// A query string of 10 MiB: no environment entry can carry one to a process
// (Linux takes at most 128 KiB in one entry), so the decoder gets it here.
#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t kTenMiB = 10 * 1024 * 1024;

TEST(LongQueryString, TenMiBOfEscapesDecodeWhole) {
    cgi::ResetRun();
    std::string text = "a=1&q=";
    while (text.size() + 3 <= kTenMiB) text += "%41";
    text += "&b=%2B";
    cgi::ParseQueryString(text);
    EXPECT_EQ(cgi::FormFields.Count(), 3);
    EXPECT_EQ(cgi::GetSmallField("q"), std::string((kTenMiB - 6) / 3, 'A'));
    EXPECT_EQ(cgi::GetSmallField("b"), "+");
    cgi::ResetRun();
}

TEST(LongQueryString, TenMiBOfOnePairRepeatedMergesIntoOneField) {
    cgi::ResetRun();
    std::string text;
    while (text.size() + 4 <= kTenMiB) text += "&x=1";
    cgi::ParseQueryString(text.substr(1));
    EXPECT_EQ(cgi::FormFields.Count(), 1);
    EXPECT_EQ(cgi::GetSmallField("x").size(), kTenMiB / 4 * 4 - 1); // "1","1",... : 4 characters a value, less one comma
    cgi::ResetRun();
}

} // namespace

// Text between the account file's code page and UTF-8, as the command line
// converts it with --encoding utf-8 (and as pages served in UTF-8 will): every
// byte of the code page goes there and back unchanged, and a character the
// code page cannot hold is refused and named, never replaced.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::code_page::AnsiFromUtf8;
using platform::code_page::Utf8FromAnsi;

TEST(CodePageUtf8, EveryByteOfTheCodePageGoesThereAndBack) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
    const std::string utf8 = Utf8FromAnsi(all);
    EXPECT_EQ(AnsiFromUtf8(utf8), all);
    EXPECT_EQ(Utf8FromAnsi("M\xFCller \x80"), "M\xC3\xBCller \xE2\x82\xAC");
    EXPECT_EQ(Utf8FromAnsi(""), "");
}

TEST(CodePageUtf8, WhatTheCodePageCannotHoldIsRefusedAndNamed) {
    const struct {
        const char* name;
        std::string utf8;
        std::string unheld;
    } cases[] = {
        {"a letter outside the code page", "\xC5\x81ukasz", "\xC5\x81"},
        {"Cyrillic after letters it holds", "M\xC3\xBC\xD0\x98", "\xD0\x98"},
        {"a character outside the plane", "a\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a byte that is no UTF-8", "ab\xFF", "\xFF"},
        {"a sequence cut short", "ab\xC3", "\xC3"},
        {"a lead byte before no continuation", "ab\xC3(", "\xC3"},
        {"an overlong encoding", "\xC0\xAF", "\xC0"},
    };
    for (const auto& c : cases) {
        std::string unheld;
        EXPECT_EQ(AnsiFromUtf8(c.utf8, &unheld), std::nullopt) << c.name;
        EXPECT_EQ(unheld, c.unheld) << c.name;
    }
    EXPECT_EQ(AnsiFromUtf8("plain ASCII"), "plain ASCII");
}

} // namespace

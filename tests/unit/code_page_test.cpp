// Linux's conversion from UTF-16LE to the code page of the FTP server's files
// (iconv to WINDOWS-1252): a character the code page cannot hold becomes one
// '?', as a Windows conversion puts its default character. (Windows maps some
// of them to a letter of the code page instead, as its own profile functions
// do: this test is Linux's alone.)
#include "platform/code_page.h"
#include "tests/support/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// UTF-16LE code units, without the byte-order mark.
std::string Units(std::u16string_view text) { return testing_support::Utf16Le(text).substr(2); }

TEST(CodePage, ACharacterTheCodePageCannotHoldIsOneQuestionMark) {
    const struct {
        const char* name;
        std::string units;
        std::string ansi;
    } cases[] = {
        {"letters of the code page", Units(u"M\u00FCller \u20AC"), "M\xFCller \x80"},
        {"characters outside it", Units(u"a\u0142b\u4E2Dc"), "a?b?c"},
        {"a character outside the plane, one '?'", Units(u"a\U0001F600b"), "a?b"},
        {"lone surrogates", Units(u"a\xD800" u"b\xDC00"), "a?b?"},
        {"a high surrogate at the end", Units(u"a\xD800"), "a?"},
        {"an odd last byte left out", Units(u"ab") + "x", "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::code_page::AnsiFromUtf16Le(c.units), c.ansi) << c.name;
}

} // namespace

#include "cgi/html.h"

#include <gtest/gtest.h>

TEST(HtmlEscape, EscapesTheFourMarkupCharacters) {
    EXPECT_EQ(cgi::HtmlEscape("a<b>&\"c'\x80"), "a&lt;b&gt;&amp;&quot;c'\x80");
}

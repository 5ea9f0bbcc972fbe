// The cases of the profile file rules, one table for every reader of them:
// the read and write tests run them through the profile functions, and the
// scan test holds the streaming scan to what the document makes of the same
// bytes, so that what a line means is decided in one place.
#pragma once

#include "profile/profile.h"

#include <string>
#include <vector>

namespace profile_cases {

using namespace std::string_literals;

struct ReadCase {
    const char* what;
    std::string file;
    std::string section;
    std::string key;
    std::string expected; // "<default>": the default
};

inline const std::vector<ReadCase>& ReadCases() {
    static const std::vector<ReadCase> cases = {
    // Bytes as they are, byte-order mark skipped.
    {"high bytes", "[s]\r\nk=caf\xE9\xFF\x80\r\n", "s", "k", "caf\xE9\xFF\x80"},
    {"byte-order mark", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", "v"},
    {"byte-order mark before a nameless key", "\xEF\xBB\xBFk=top\r\n", "", "k", "top"},
    // Line ends.
    {"lone LF", "[s]\nk=v\nj=w\n", "s", "j", "w"},
    {"lone CR", "[s]\rk=v\rj=w\r", "s", "j", "w"},
    {"mixed ends", "[s]\r\na=1\rb=2\nc=3", "s", "c", "3"},
    {"last line without a break", "[s]\r\nk=v", "s", "k", "v"},
    {"NUL ends the useful part", "[s]\r\nk=v\0junk\r\n"s, "s", "k", "v"},
    {"NUL before the =", "[s]\r\nk\0=v\r\n"s, "s", "k", "<default>"},
    {"NUL inside a header", "[s\0]\r\nk=v\r\n[t]x\0]\r\nj=w\r\n"s, "t", "j", "w"},
    // Blanks.
    {"blanks at both ends", "[s]\r\n \t\v\f\x1Ak = v \t\x1A\r\n", "s", "k", "v"},
    {"blanks inside kept", "[s]\r\nk=a \t b\r\n", "s", "k", "a \t b"},
    {"blank lines ignored", "[s]\r\n\r\n  \r\nk=v\r\n", "s", "k", "v"},
    // Headers.
    {"blanks inside the brackets", "[ USER=bob ]\r\nk=1\r\n", "USER=bob", "k", "1"},
    {"comment after the header", "[USER=bob] ;note\r\nk=2\r\n", "USER=bob", "k", "2"},
    {"text after the header", "[USER=bob]x\r\nk=3\r\n", "USER=bob", "k", "3"},
    {"last ] ends the name", "[a]b]\r\nk=4\r\n", "a]b", "k", "4"},
    {"indented header", "  \t[s]\r\nk=5\r\n", "s", "k", "5"},
    {"[ without ] is a line of the section above", "[s]\r\n[abc\r\nk=6\r\n", "s", "k", "6"},
    {"[ without ] is a key line", "[s]\r\n[abc=7\r\n", "s", "[abc", "7"},
    {"[ inside a value opens nothing", "[s]\r\nk=[t]\r\nj=8\r\n", "s", "j", "8"},
    // Comments.
    {"; starts a comment", "[s]\r\n;k=1\r\n", "s", ";k", "<default>"},
    {"indented comment", "[s]\r\n  ;k=1\r\n", "s", "k", "<default>"},
    {"# starts no comment", "[s]\r\n#h=1\r\n", "s", "#h", "1"},
    // Key lines.
    {"blanks around =", "[s]\r\nk = v\r\n", "s", "k", "v"},
    {"first = splits", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
    {"no = gives the default", "[s]\r\nk\r\n", "s", "k", "<default>"},
    {"empty value is empty", "[s]\r\nk=\r\n", "s", "k", ""},
    {"value of blanks is empty", "[s]\r\nk=  \t\r\n", "s", "k", ""},
    {"empty key", "[s]\r\n=v\r\n", "s", "", "v"},
    // The nameless section.
    {"lines above the first header", "k=top\r\n[s]\r\nk=in\r\n", "", "k", "top"},
    {"nameless section is not a named one", "k=top\r\n[s]\r\n", "s", "k", "<default>"},
    {"a section's keys are its own", "[s]\r\nk=1\r\n[t]\r\nj=2\r\n", "s", "j", "<default>"},
    // Case and stripping of the requested names.
    {"ASCII case ignored", "[USER=Bob]\r\nPassWord=x\r\n", "user=BOB", "PASSWORD", "x"},
    {"only ASCII case", "[\xC4]\r\nk=x\r\n", "\xE4", "k", "<default>"},
    {"requested names stripped", "[s]\r\nk=v\r\n", " \ts ", " k\t", "v"},
    // Duplicates.
    {"first key of a name", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
    {"first section of a name", "[s]\r\nk=1\r\n[S]\r\nk=2\r\nj=3\r\n", "s", "j", "<default>"},
    // Quotes.
    {"double quotes removed", "[s]\r\nk=\"quoted\"\r\n", "s", "k", "quoted"},
    {"single quotes removed", "[s]\r\nk='q'\r\n", "s", "k", "q"},
    {"only the outer pair", "[s]\r\nk=\"a\"b\"\r\n", "s", "k", "a\"b"},
    {"unmatched quotes kept", "[s]\r\nk=\"a'\r\n", "s", "k", "\"a'"},
    {"a lone quote kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
    {"a pair of quotes is empty", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
    {"quotes inside blanks", "[s]\r\nk = \"a \" \r\n", "s", "k", "a "},
    {"no comment after a value", "[s]\r\nk=v ;x\r\n", "s", "k", "v ;x"},
    // Missing pieces.
    {"missing section", "[s]\r\nk=v\r\n", "t", "k", "<default>"},
    {"missing key", "[s]\r\nk=v\r\n", "s", "j", "<default>"},
    {"empty file", "", "s", "k", "<default>"},
    };
    return cases;
}

struct WriteCase {
    const char* what;
    std::string before; // "<none>": no file
    std::string section;
    profile::ProfileKeys keys;
    std::string after;
};

inline const std::vector<WriteCase>& WriteCases() {
    static const std::vector<WriteCase> cases = {
    // Values.
    {"leading blanks of the value dropped", "[s]\r\nk=1\r\n", "s", {{"k", " \t v "}}, "[s]\r\nk=v \r\n"},
    {"empty value kept as key=", "[s]\r\nk=1\r\n", "s", {{"k", ""}}, "[s]\r\nk=\r\n"},
    {"empty value of a new key", "[s]\r\n", "s", {{"k", ""}}, "[s]\r\nk=\r\n"},
    // An existing key keeps its place, spelling and spacing.
    {"spelling and spacing kept", "[s]\r\n  Key = old \t\r\nz=1\r\n", "s", {{"KEY", "new"}},
     "[s]\r\n  Key = new \t\r\nz=1\r\n"},
    {"quoted value replaced whole", "[s]\r\nk=\"old\"\r\n", "s", {{"k", "new"}}, "[s]\r\nk=new\r\n"},
    {"empty old value", "[s]\r\nk=\r\nz=1\r\n", "s", {{"k", "v"}}, "[s]\r\nk=v\r\nz=1\r\n"},
    {"key without =", "[s]\r\nk\r\nz=1\r\n", "s", {{"k", "v"}}, "[s]\r\nk=v\r\nz=1\r\n"},
    {"bytes after a NUL kept", "[s]\r\nk=old\0junk\r\n"s, "s", {{"k", "new"}}, "[s]\r\nk=new\0junk\r\n"s},
    {"first key of a name", "[s]\r\nk=1\r\nk=2\r\n", "s", {{"k", "9"}}, "[s]\r\nk=9\r\nk=2\r\n"},
    {"first section of a name", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "S", {{"k", "9"}}, "[s]\r\nk=9\r\n[S]\r\nk=2\r\n"},
    {"names stripped", "[s]\r\nk=1\r\n", " s\t", {{"\tk ", "2"}}, "[s]\r\nk=2\r\n"},
    {"value with quotes and ]", "[s]\r\n", "s", {{"k", "\"a]\" ;b"}}, "[s]\r\nk=\"a]\" ;b\r\n"},
    // A new key: last line of its section, after its comments, before blank lines and the next header.
    {"after the comments", "[s]\r\na=1\r\n;c\r\n\r\n[t]\r\nb=2\r\n", "s", {{"n", "v"}},
     "[s]\r\na=1\r\n;c\r\nn=v\r\n\r\n[t]\r\nb=2\r\n"},
    {"empty section", "[s]\r\n[t]\r\n", "s", {{"n", "v"}}, "[s]\r\nn=v\r\n[t]\r\n"},
    {"header without a line break", "[s]", "s", {{"n", "v"}}, "[s]\r\nn=v\r\n"},
    {"last line without a line break", "[s]\r\na=1", "s", {{"n", "v"}}, "[s]\r\na=1\r\nn=v\r\n"},
    {"key without = at the end", "[s]\r\nk", "s", {{"k", "v"}, {"n", "w"}}, "[s]\r\nk=v\r\nn=w\r\n"},
    {"empty value at the end", "[s]\r\nk=", "s", {{"k", "v"}, {"n", "w"}}, "[s]\r\nk=v\r\nn=w\r\n"},
    {"line of blanks is no last line", "[s]\r\na=1\r\n  \t\r\n", "s", {{"n", "v"}}, "[s]\r\na=1\r\nn=v\r\n  \t\r\n"},
    {"NUL line is no last line", "[s]\r\na=1\r\n\0x\r\n"s, "s", {{"n", "v"}}, "[s]\r\na=1\r\nn=v\r\n\0x\r\n"s},
    // A new section goes to the end.
    {"new section", "[s]\r\na=1\r\n", "t", {{"k", "v"}}, "[s]\r\na=1\r\n[t]\r\nk=v\r\n"},
    {"new section after a last line without a break", "[s]\r\na=1", "t", {{"k", "v"}},
     "[s]\r\na=1\r\n[t]\r\nk=v\r\n"},
    {"new section after blank lines", "[s]\r\n\r\n", "t", {{"k", "v"}}, "[s]\r\n\r\n[t]\r\nk=v\r\n"},
    {"new section in an empty file", "", "USER=bob", {{"k", "v"}}, "[USER=bob]\r\nk=v\r\n"},
    {"new file", "<none>", "USER=", {{"Enable", "YES"}}, "[USER=]\r\nEnable=YES\r\n"},
    {"section name with [ and =", "", "a[b=c", {{"k", "v"}}, "[a[b=c]\r\nk=v\r\n"},
    // The nameless section.
    {"nameless section", "a=1\r\n[s]\r\n", "", {{"n", "v"}}, "a=1\r\nn=v\r\n[s]\r\n"},
    {"empty nameless section", "[s]\r\n", "", {{"n", "v"}}, "n=v\r\n[s]\r\n"},
    {"empty nameless section after the byte-order mark", "\xEF\xBB\xBF[s]\r\n", "", {{"n", "v"}},
     "\xEF\xBB\xBFn=v\r\n[s]\r\n"},
    // The file's own line ending.
    {"LF file", "[s]\na=1\n", "s", {{"n", "v"}}, "[s]\na=1\nn=v\n"},
    {"CR file", "[s]\ra=1\r", "s", {{"n", "v"}}, "[s]\ra=1\rn=v\r"},
    {"CR file, an empty LF line after the new key", "[s]\ra=1\n\n[t]\r", "s", {{"n", "v"}},
     "[s]\ra=1\nn=v\r\n\n[t]\r"},
    {"LF file new section", "[s]\na=1\n", "t", {{"n", "v"}}, "[s]\na=1\n[t]\nn=v\n"},
    {"first line break decides", "[s]\na=1\r\n", "s", {{"n", "v"}}, "[s]\na=1\r\nn=v\n"},
    // Untouched lines stay byte for byte.
    {"everything else kept", "\xEF\xBB\xBF; head\r\n\r\n[USER=bob] ;note\r\n\tEnable = YES\r\n#x\r\n[abc\r\nk=1\n[t]x\rq=\xFF\r\n",
     "user=bob", {{"enable", "NO"}, {"k", "2"}, {"new", "3"}},
     "\xEF\xBB\xBF; head\r\n\r\n[USER=bob] ;note\r\n\tEnable = NO\r\n#x\r\n[abc\r\nk=2\nnew=3\r\n[t]x\rq=\xFF\r\n"},
    // Batches.
    {"several keys at once", "[s]\r\nb=1\r\n", "s", {{"a", "1"}, {"b", "2"}, {"c", "3"}},
     "[s]\r\nb=2\r\na=1\r\nc=3\r\n"},
    {"a key named twice: last value", "[s]\r\n", "s", {{"k", "1"}, {"n", "2"}, {"K", "3"}}, "[s]\r\nk=3\r\nn=2\r\n"},
    {"a key named twice, existing", "[s]\r\nk=0\r\n", "s", {{"k", "1"}, {"k", "0"}}, "[s]\r\nk=0\r\n"},
    };
    return cases;
}

} // namespace profile_cases

// Whole runs of the extras' menu (Extras=YES): the table of accounts, the
// search, the filter of enabled and disabled accounts, the pages and their
// sizes, and the menu's state carried by every link to an account.
#include "tests/process/extras_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using admin_testing::Crlf;
using admin_testing::DataFolder;
using extras_testing::ExtrasPageHeader;
using extras_testing::Holds;

// The menu's closing text, taken from the fixture so that every expectation of a whole page ends
// the same way.
const std::string kMenuEnd = extras_testing::kExtrasPageEnd;

// Builds the OPTION list of a SELECT, pairing values[n] with texts[n], so texts must be at least
// as long as values; only a value equal to `chosen` gets SELECTED, so a chosen value not among
// them selects none. For example, values {"all", "enabled"} with chosen "enabled" mark only the
// second option.
std::string Options(const std::vector<std::string>& values, const std::vector<std::string>& texts, const std::string& chosen) {
    std::string options;
    for (size_t n = 0; n < values.size(); ++n)
        options += "<OPTION VALUE=\"" + values[n] + "\"" + (values[n] == chosen ? " SELECTED" : "") + ">" + texts[n] + "</OPTION>";
    return options;
}

// The extras' menu from its head to the count line, for `find` (as shown in the box), a filter and a page size.
std::string MenuTop(const std::string& find, const std::string& count, const std::string& show = "all",
                    const std::string& size = "500") {
    // `find` and `count` are inserted as given, so callers pass them already escaped as the page
    // shows them, e.g. "&lt;&quot;" for a search of <". Nothing follows the count line, so callers
    // either compare with starts_with or append the rest of the page themselves.
    return ExtrasPageHeader("Morvane WWW") + Crlf(
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=add\">Add Morvane FTP Account</a> - "
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=history\">History of changes</a> - "
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=restore\">Backups and restore</a> - "
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=export\">Export to CSV</a> - "
        "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?view=import\">Import from CSV</a><BR>\n"
        "<FORM METHOD=\"GET\" ACTION=\"/cgi-bin/secure/MorvaneWWW.exe\" ACCEPT-CHARSET=\"UTF-8\">\n"
        "<label for=\"find\">Find accounts whose name holds:</label> <INPUT TYPE=\"text\" NAME=\"find\" ID=\"find\" "
        "SIZE=\"30\" MAXLENGTH=\"255\" VALUE=\"" + find + "\">\n"
        "<label for=\"show\">Show:</label> <SELECT NAME=\"show\" ID=\"show\">" +
        Options({"all", "enabled", "disabled"}, {"all accounts", "enabled accounts", "disabled accounts"}, show) +
        "</SELECT>\n"
        "<label for=\"size\">Accounts a page:</label> <SELECT NAME=\"size\" ID=\"size\">" +
        Options({"50", "100", "200", "500"}, {"50", "100", "200", "500"}, size) +
        "</SELECT> <INPUT TYPE=\"SUBMIT\" VALUE=\"Find\">\n"
        "</FORM>\n" + count + "\n");
}

// The query goes in unchanged, so callers write the separators between parameters as "&amp;", as
// the page writes them.
std::string Link(const std::string& query, const std::string& text) {
    return "<a href=\"/cgi-bin/secure/MorvaneWWW.exe?" + query + "\">" + text + "</a>";
}

// The account names a menu page links, in page order.
std::vector<std::string> ListedNames(const std::string& page) {
    // Names come back still HTML-escaped, as the page shows them; only links to an account hold
    // "?edit=", so the menu's own links and the page links are not counted.
    std::vector<std::string> names;
    const std::string marker = "?edit=";
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at)) {
        // A link's text starts two bytes past the next `">` and ends at the next "</a>"; the
        // search then resumes from the text, so the same link is never taken twice.
        const size_t text = page.find("\">", at) + 2;
        names.push_back(page.substr(text, page.find("</a>", text) - text));
        at = text;
    }
    return names;
}

// The page's table of accounts, from its header row to its end.
std::string Table(const std::string& page) {
    // Empty when the page has no header row, as on a page that lists nothing; otherwise it runs up
    // to, but not including, "</TABLE>".
    const size_t from = page.find("<TR><TH");
    return from == std::string::npos ? "" : page.substr(from, page.find("</TABLE>") - from);
}

// One row as the page writes it: the checkbox is numbered by its row from 1, and `value`, the link
// text and the aria-label hold the escaped name, while `query` holds the name URL-encoded for the
// link.
std::string Row(size_t row, const std::string& value, const std::string& query, const std::string& shown,
                const std::string& enable, const std::string& group, const std::string& home) {
    return "<TR><TD><INPUT TYPE=\"checkbox\" NAME=\"Account" + std::to_string(row) + "\" VALUE=\"" + value +
           "\" aria-label=\"Change " + shown + "\"></TD><TD>" + Link(query, shown) + "</TD><TD>" + enable + "</TD><TD>" +
           group + "</TD><TD>" + home + "</TD></TR>\r\n";
}

// The table's header row, which Table's result always starts with.
const std::string kHeaderRow = "<TR><TH scope=\"col\">Change</TH><TH scope=\"col\">Account</TH><TH scope=\"col\">Enable</TH>"
                               "<TH scope=\"col\">Group</TH><TH scope=\"col\">HomeDir</TH></TR>\r\n";

// Six of the nine sections are listed: [Other] is not an account, [USER=BOB] repeats bob and
// [USER=] has no name, while "[ USER=Carol ] ;x" still counts despite its spaces and trailing
// comment. Sorting ignores case: '&' comes before the letters, and Alice precedes alice2 as its
// prefix.
TEST(ExtrasMenu, ATableOfTheAccountsSortedWithoutRegardToCaseWithTheirKeysEscaped) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("; head\r\n"
                       "[USER=bob]\r\nEnable=NO\r\nGroup=staff\r\nHomeDir=D:\\ftp\\bob\r\n"
                       "[Other]\r\nEnable=NO\r\n"   // no account
                       "[USER=Alice]\r\nEnable=\r\n" // shown as the edit form shows it: YES
                       "[user=dave]\r\nenable = no \r\n"
                       "[USER=a&b <x>]\r\nGroup=<g>&\"\r\nHomeDir=M\xfcller\r\n"
                       "[USER=BOB]\r\nGroup=not bob's\r\n" // the same account as bob: written nowhere, not listed
                       "[USER=]\r\n"                       // no name a link could carry
                       "[USER=alice2]\r\nEnable=YES\r\nEnable=NO\r\n" // the first line counts
                       "[ USER=Carol ] ;x\r\nEnable=maybe\r\n");
    // An empty query gives the menu with its defaults: every account, page 1, 500 a page.
    const std::string menu = data.Get("").out;
    EXPECT_TRUE(menu.starts_with(MenuTop("", "<P>6 accounts.</P>"))) << menu;
    // The key is HTML-escaped in the checkbox and the text but URL-encoded in the link (& as %26,
    // space as +, < as %3C), and the one-byte character of the home folder comes out as two bytes.
    // Enable shows Alice's empty value as YES, dave's " no " trimmed to "no", and alice2's first
    // line.
    EXPECT_EQ(Table(menu), kHeaderRow +
                               Row(1, "a&amp;b &lt;x&gt;", "edit=a%26b+%3Cx%3E", "a&amp;b &lt;x&gt;", "YES",
                                   "&lt;g&gt;&amp;&quot;", "M\xc3\xbcller") +
                               Row(2, "Alice", "edit=Alice", "Alice", "YES", "", "") +
                               Row(3, "alice2", "edit=alice2", "alice2", "YES", "", "") +
                               Row(4, "bob", "edit=bob", "bob", "NO", "staff", "D:\\ftp\\bob") +
                               Row(5, "Carol", "edit=Carol", "Carol", "maybe", "", "") +
                               Row(6, "dave", "edit=dave", "dave", "no", "", ""));
    EXPECT_TRUE(Holds(menu, "<CAPTION>Accounts 1 to 6 of 6</CAPTION>")) << menu;
    // The table ends inside a fieldset and a form, which is the change of many accounts that the
    // checkboxes belong to.
    EXPECT_TRUE(menu.ends_with("</FIELDSET>\r\n</FORM>\r\n" + kMenuEnd)) << menu;
    // One page: no page links.
    EXPECT_FALSE(Holds(menu, "Pages:")) << menu;
    // view=all gives exactly the same page as no query at all.
    EXPECT_EQ(data.Get("view=all").out, menu);
}

// Disabled means a first Enable value of NO in either case, quoted or not, wherever it sits in the
// section (as for "later"); a missing, empty or bare Enable, or any other value, counts as
// enabled. TWICE repeats twice, so only its YES counts, giving 4 disabled and 6 enabled of 10.
TEST(ExtrasMenu, TheFilterListsTheEnabledOrTheDisabledAccountsAsTheEditFormShowsThem) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=yes]\r\nEnable=YES\r\n"
                       "[USER=no]\r\nEnable=NO\r\n"
                       "[USER=lower]\r\nEnable=no\r\n"
                       "[USER=quoted]\r\nEnable=\"NO\"\r\n"
                       "[USER=missing]\r\nGroup=g\r\n"
                       "[USER=empty]\r\nEnable=\r\n"
                       "[USER=bare]\r\nEnable\r\n"
                       "[USER=other]\r\nEnable=maybe\r\n"
                       "[USER=twice]\r\nEnable=YES\r\n[USER=TWICE]\r\nEnable=NO\r\n" // the first section counts
                       "[USER=later]\r\nGroup=g\r\nEnable=NO\r\n");
    // An unknown filter such as "nonsense" lists every account, like "all"; a search and a filter
    // together count only the names that meet both.
    const struct {
        std::string query;
        std::vector<std::string> names;
        std::string count;
    } cases[] = {
        {"show=disabled", {"later", "lower", "no", "quoted"}, "<P>4 of 10 accounts are disabled.</P>"},
        {"show=enabled", {"bare", "empty", "missing", "other", "twice", "yes"}, "<P>6 of 10 accounts are enabled.</P>"},
        {"show=all", {"bare", "empty", "later", "lower", "missing", "no", "other", "quoted", "twice", "yes"},
         "<P>10 accounts.</P>"},
        {"show=nonsense", {"bare", "empty", "later", "lower", "missing", "no", "other", "quoted", "twice", "yes"},
         "<P>10 accounts.</P>"},
        {"show=disabled&find=O", {"lower", "no", "quoted"}, "<P>3 of 10 accounts have &quot;O&quot; in their name and are disabled.</P>"},
        {"show=enabled&find=zzz", {}, "<P>0 of 10 accounts have &quot;zzz&quot; in their name and are enabled.</P>"},
    };
    for (const auto& c : cases) {
        const std::string page = data.Get(c.query).out;
        EXPECT_EQ(ListedNames(page), c.names) << c.query;
        // Appending CRLF also checks that the count line ends right after the count.
        EXPECT_TRUE(Holds(page, c.count + "\r\n")) << c.query << "\n" << page;
    }
    // The chosen filter is preselected in the form; in the filter links below, "all" leaves show
    // out of its link, the current choice is bold text rather than a link, and page=2 is dropped.
    EXPECT_TRUE(Holds(data.Get("show=disabled").out, "<OPTION VALUE=\"disabled\" SELECTED>"));
    // The filter's links keep the search and the page size, and lead to the first page.
    EXPECT_TRUE(Holds(data.Get("find=o&show=disabled&page=2&size=50").out,
                      "<P>Show: " + Link("find=o&amp;size=50", "all") + " - " + Link("find=o&amp;show=enabled&amp;size=50", "enabled") +
                          " - <B aria-current=\"true\">disabled</B></P>\r\n"));
}

// Matching is a substring test that folds only ASCII letters. A search sent in either of the two
// byte forms finds the same name, and an empty find lists all five names in sort order.
TEST(ExtrasMenu, FindListsTheNamesHoldingTheTextWithoutRegardToCase) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=Alice]\r\n[USER=sally]\r\n[USER=bob]\r\n[USER=M\xfcller]\r\n[USER=x<\"y\">]\r\n");
    const struct {
        std::string query;
        std::vector<std::string> names;
    } cases[] = {
        {"find=AL", {"Alice", "sally"}},
        {"find=al&page=1", {"Alice", "sally"}},
        {"find=lice", {"Alice"}},
        {"find=%C3%BC", {"M\xc3\xbcller"}}, // typed in the page, which sends UTF-8
        {"find=%FC", {"M\xc3\xbcller"}},    // a link of an older release, in the file's code page
        {"find=%DC", {}}, // only the ASCII letters fold
        {"find=%3C%22", {"x&lt;&quot;y&quot;&gt;"}},
        {"find=zzz", {}},
        {"find=", {"Alice", "bob", "M\xc3\xbcller", "sally", "x&lt;&quot;y&quot;&gt;"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ListedNames(data.Get(c.query).out), c.names) << c.query;
    // The search box shows the decoded search HTML-escaped again, and the count line quotes it in
    // the same way.
    const std::string page = data.Get("find=%3C%22").out;
    EXPECT_TRUE(page.starts_with(MenuTop("&lt;&quot;", "<P>1 of 5 accounts have &quot;&lt;&quot;&quot; in their name.</P>")))
        << page;
    // With nothing found, the page is just its top, the filter links and the menu end: it has no
    // table and no page links.
    EXPECT_EQ(data.Get("find=zzz").out,
              MenuTop("zzz", "<P>0 of 5 accounts have &quot;zzz&quot; in their name.</P>") +
                  Crlf("<P>Show: <B aria-current=\"true\">all</B> - " + Link("find=zzz&amp;show=enabled", "enabled") + " - " +
                       Link("find=zzz&amp;show=disabled", "disabled") + "</P>\n") +
                  kMenuEnd);
}

// A name is at most 255 characters, so a longer search cannot match anything and is refused before
// searching; the length is counted in characters, not in the bytes of the query or the page.
TEST(ExtrasMenu, ASearchTextLongerThanANameCanBeIsRefusedAndNothingListed) {
    DataFolder data;
    data.EnableExtras();
    // One "<", 253 letters and one single-byte character give 255 characters.
    const std::string longest = "<" + std::string(253, 'n') + "\xe9"; // 255 characters
    data.WriteAccounts("[USER=bob]\r\n[USER=" + longest + "]\r\n");
    // The same name in capitals and percent-encoded; it still matches, through case folding, at
    // exactly 255 characters.
    const std::string query = "%3C" + std::string(253, 'N') + "%E9";
    const std::string shown = "&lt;" + std::string(253, 'N') + "\xc3\xa9";
    // At the longest a name may be, the text is searched as any other.
    EXPECT_EQ(ListedNames(data.Get("find=" + query).out),
              std::vector<std::string>{"&lt;" + std::string(253, 'n') + "\xc3\xa9"});
    // 255 characters is not refused: the search runs and simply finds nothing.
    EXPECT_TRUE(Holds(data.Get("find=" + std::string(255, 'b')).out, "<P>0 of 2 accounts have &quot;"));

    const struct {
        std::string query;
        std::string shown; // in the search box
        size_t length;
        std::string show;
    } cases[] = {
        {"find=" + query + "x", shown + "x", 256, "all"},
        {"find=" + query + "%22%3E&page=2&show=disabled", shown + "&quot;&gt;", 257, "disabled"},
        {"find=" + std::string(5000, 'b'), std::string(5000, 'b'), 5000, "all"},
    };
    // A refused search still shows the text in the box and keeps the chosen filter, but page=2
    // changes nothing; the page has no filter links and no table, e.g. shown + "&quot;&gt;" counts
    // as 257 characters.
    for (const auto& c : cases) {
        EXPECT_EQ(data.Get(c.query).out,
                  MenuTop(c.shown, "<P>Nothing was searched: the text to find has " + std::to_string(c.length) +
                                       " characters, and an account name has at most 255. Search for a shorter "
                                       "part of the name.</P>", c.show) +
                      kMenuEnd)
            << c.query;
    }
}

// 1203 names alternate User and user over 10001 to 11203 and are written in a shuffled order; the
// fixed seed 7 makes every run the same. As they differ only in their digits, their sorted order
// is the order of `names`, so a page is a slice of it. "other" fails the search "user" but counts
// in the 1204 total.
TEST(ExtrasMenu, PagesOfTheChosenSizeWithLinksToFirstNearbyAndLastKeepingTheSearch) {
    DataFolder data;
    data.EnableExtras();
    std::vector<std::string> names;
    for (int n = 1; n <= 1203; ++n) names.push_back((n % 2 ? "User" : "user") + std::to_string(10000 + n));
    std::vector<std::string> shuffled = names;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::string file;
    for (const std::string& name : shuffled) file += "[USER=" + name + "]\r\n";
    data.WriteAccounts(file + "[USER=other]\r\n");
    // The names at positions [from, to) of the sorted list.
    const auto slice = [&](size_t from, size_t to) {
        return std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(from),
                                        names.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const auto pages = [](const std::string& links) { return "<nav aria-label=\"Pages\"><P>Pages: " + links + "</P></nav>"; };

    // At the default 500 a page, 1203 matches make 3 pages: 0-500, 500-1000 and 1000-1203. A page
    // past the last shows the last, and 0, a negative, a non-number or an overflowing number show
    // the first. "user1010" matches user10100 to user10109, positions 99 to 108. At 50 a page
    // there are 25 pages, and the links reach two pages either side of the current one; 77 is not
    // offered, so 500 is used.
    const struct {
        std::string query;
        size_t from, to;
        std::string links; // "" when the page has none
    } cases[] = {
        {"find=user", 0, 500,
         pages("<B aria-current=\"page\">1</B> " + Link("find=user&amp;page=2", "2") + " " + Link("find=user&amp;page=3", "3") +
               " - " + Link("find=user&amp;page=2", "Next") + " - " + Link("find=user&amp;page=3", "Last"))},
        {"find=USER&page=3", 1000, 1203,
         pages(Link("find=USER", "First") + " - " + Link("find=USER&amp;page=2", "Previous") + " - " + Link("find=USER", "1") +
               " " + Link("find=USER&amp;page=2", "2") + " <B aria-current=\"page\">3</B>")},
        {"find=user&page=99", 1000, 1203, ""},
        {"find=user&page=0", 0, 500, ""},
        {"find=user&page=two", 0, 500, ""},
        {"find=user&page=-1", 0, 500, ""},
        {"find=user&page=99999999999999999999", 0, 500, ""},
        {"find=user1010", 99, 109, ""},
        {"find=user&size=50&page=7", 300, 350,
         pages(Link("find=user&amp;size=50", "First") + " - " + Link("find=user&amp;page=6&amp;size=50", "Previous") +
               " - " + Link("find=user&amp;page=5&amp;size=50", "5") + " " + Link("find=user&amp;page=6&amp;size=50", "6") +
               " <B aria-current=\"page\">7</B> " + Link("find=user&amp;page=8&amp;size=50", "8") + " " +
               Link("find=user&amp;page=9&amp;size=50", "9") + " - " + Link("find=user&amp;page=8&amp;size=50", "Next") +
               " - " + Link("find=user&amp;page=25&amp;size=50", "Last"))},
        {"find=user&size=100&page=13&show=enabled", 1200, 1203, ""},
        {"find=user&size=77", 0, 500, ""}, // no size offered: the default
        {"find=user&size=50&page=25", 1200, 1203, ""},
    };
    for (const auto& c : cases) {
        const std::string page = data.Get(c.query).out;
        EXPECT_EQ(ListedNames(page), slice(c.from, c.to)) << c.query;
        // Positions among the names listed: those of `names` for every search but the narrow one.
        const size_t first = c.query == "find=user1010" ? 0 : c.from;
        // Positions in the caption count from 1: page 3 at 500 a page reads "Accounts 1001 to 1203
        // of".
        EXPECT_TRUE(Holds(page, "<CAPTION>Accounts " + std::to_string(first + 1) + " to " + std::to_string(first + c.to - c.from) +
                                    " of "))
            << c.query;
        if (!c.links.empty()) {
            EXPECT_TRUE(Holds(page, c.links + "\r\n")) << c.query << "\n" << page;
        }
    }
    // Without a search "other" is listed too and sorts before every "user" name, so page 3 holds
    // positions 1001 to 1204 and ends with User11203.
    const std::string all = data.Get("page=3").out;
    EXPECT_TRUE(Holds(all, "<P>1204 accounts.</P>")) << all;
    EXPECT_EQ(ListedNames(all).back(), "User11203");
    EXPECT_TRUE(Holds(all, Link("page=2", "Previous"))) << all;
    // Parameters in a link follow the order find, show, page, size, whatever order the request
    // gave them in.
    EXPECT_TRUE(Holds(data.Get("size=200&show=enabled&page=2").out,
                      Link("show=enabled&amp;page=3&amp;size=200", "Next")));
}

// An account's link repeats each of find, show, page and size only when the request held it, in
// that fixed order and with the value as sent; with no query the link carries only edit=.
TEST(ExtrasMenu, EveryLinkToAnAccountCarriesTheMenusStateForTheWayBack) {
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts("[USER=M\xfcller & co]\r\n[USER=bob]\r\n");
    const struct {
        std::string query;
        std::string link; // of M\xfcller & co
    } cases[] = {
        {"", "edit=M%C3%BCller+%26+co"},
        {"find=%C3%BC&show=enabled&page=1&size=50", "edit=M%C3%BCller+%26+co&amp;find=%C3%BC&amp;show=enabled&amp;page=1&amp;size=50"},
        {"size=100&find=m", "edit=M%C3%BCller+%26+co&amp;find=m&amp;size=100"},
        // As the request gave them, so that the way back leads where it came from.
        {"page=7&show=nonsense", "edit=M%C3%BCller+%26+co&amp;show=nonsense&amp;page=7"},
    };
    for (const auto& c : cases) {
        const std::string page = data.Get(c.query).out;
        // The & in the name is escaped in the link text, while in the link it is %26.
        EXPECT_TRUE(Holds(page, Link(c.link, "M\xc3\xbcller &amp; co"))) << c.query << "\n" << page;
        // The change of many accounts keeps the state too.
        EXPECT_EQ(Holds(page, "<INPUT TYPE=\"hidden\" NAME=\"find\""), Holds(c.query, "find=")) << c.query;
    }
}

// The expected pages are computed here from an independent model: the first section of each name
// folded to lower case, sorted by `before`, filtered and sliced, then compared with pages 1, 2 and
// 99 of 100 names each.
TEST(ExtrasMenu, EveryPageOfAFileWithRepeatedSectionsIsThatOfAPlainSortOfTheFirstOfEachName) {
    // Names of few letters in both cases, so that many share their first
    // bytes and many come again in another case (a repeated section: only
    // the first counts), each enabled, disabled or neither.
    std::mt19937 random(11);
    const std::string letters = "aAbB_";
    // The empty entry and the Group line give sections with no Enable, which count as enabled.
    const std::vector<std::string> enables = {"Enable=YES\r\n", "Enable=NO\r\n", "Enable=no\r\n", "", "Group=g\r\n"};
    struct Account {
        std::string name;
        bool disabled;
    };
    std::vector<Account> firsts;
    std::vector<std::string> folded;
    std::string file;
    for (int n = 0; n < 900; ++n) {
        // Names are 1 to 10 characters long.
        std::string name(1 + random() % 10, ' ');
        for (char& c : name) c = letters[random() % letters.size()];
        const std::string& enable = enables[random() % enables.size()];
        file += "[USER=" + name + "]\r\n" + enable;
        std::string key = name;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A later section whose folded name was already seen is left out of the model, just as the
        // menu ignores it.
        if (std::find(folded.begin(), folded.end(), key) != folded.end()) continue;
        folded.push_back(key);
        firsts.push_back({name, enable.starts_with("Enable=N") || enable.starts_with("Enable=n")});
    }
    // Guards that repeats really occur; without them the test would not exercise repeated
    // sections.
    ASSERT_LT(firsts.size(), 850u) << "the names should come again";
    DataFolder data;
    data.EnableExtras();
    data.WriteAccounts(file);
    // Compares ASCII-folded bytes, so '_' (95) sorts before 'a' and 'A' (97 once folded), though
    // raw 'A' is 65; a shorter prefix comes first, and only names equal when folded reach the
    // plain comparison.
    const auto before = [](const std::string& a, const std::string& b) {
        for (size_t n = 0; n < std::min(a.size(), b.size()); ++n) {
            const auto x = std::tolower(static_cast<unsigned char>(a[n]));
            const auto y = std::tolower(static_cast<unsigned char>(b[n]));
            if (x != y) return x < y;
        }
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    };
    for (const std::string show : {"all", "disabled", "enabled"}) {
        std::vector<std::string> expected;
        for (const Account& account : firsts)
            if (show == "all" || account.disabled == (show == "disabled")) expected.push_back(account.name);
        std::sort(expected.begin(), expected.end(), before);
        for (const size_t page : {size_t{1}, size_t{2}, size_t{99}}) {
            const std::string menu = data.Get("show=" + show + "&size=100&page=" + std::to_string(page)).out;
            // A page past the last is the last.
            const size_t from = (std::min(page, std::max<size_t>(1, (expected.size() + 99) / 100)) - 1) * 100;
            const std::vector<std::string> slice(expected.begin() + static_cast<std::ptrdiff_t>(std::min(from, expected.size())),
                                                 expected.begin() + static_cast<std::ptrdiff_t>(std::min(from + 100, expected.size())));
            EXPECT_EQ(ListedNames(menu), slice) << show << " page " << page;
            // The "all" view states only the total, while a filter states its matches out of the
            // total of distinct accounts.
            EXPECT_TRUE(Holds(menu, show == "all" ? "<P>" + std::to_string(firsts.size()) + " accounts.</P>"
                                                  : "<P>" + std::to_string(expected.size()) + " of " +
                                                        std::to_string(firsts.size()) + " accounts are " + show + ".</P>"))
                << show;
        }
    }
}

} // namespace

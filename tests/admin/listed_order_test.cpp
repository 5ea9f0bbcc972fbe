// The choice of a menu page among names read in passes (accounts/listed_order.h),
// held to a plain sort of the same names.
#include "accounts/listed_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return accounts::ListedBefore(a, b); });
    return names;
}

// Every page of every size (and a spare that forces the finer passes) beside the plain sort.
void ExpectEveryPageAsSorted(const std::vector<std::string>& names, const std::string& what) {
    const std::vector<std::string> sorted = Sorted(names);
    const accounts::NamePass pass = [&](const accounts::NameVisit& visit) {
        for (size_t n = 0; n < names.size(); ++n) visit(names[n], n, names[n].size());
    };
    std::vector<uint64_t> keys;
    for (const std::string& name : names) keys.push_back(accounts::OrderKey(name, 0));
    for (const size_t spare : {size_t{0}, size_t{2}, size_t{4096}}) {
        for (const size_t size : {size_t{1}, size_t{3}, size_t{7}, size_t{50}}) {
            for (size_t first = 0; first < names.size(); first += size) {
                const size_t count = std::min(size, names.size() - first);
                const std::vector<accounts::PassedName> page = accounts::SelectInOrder(keys, pass, first, count, spare);
                ASSERT_EQ(page.size(), count) << what << " first " << first << " size " << size << " spare " << spare;
                for (size_t n = 0; n < count; ++n) {
                    ASSERT_EQ(page[n].Name, sorted[first + n]) << what << " first " << first << " size " << size << " spare " << spare;
                    ASSERT_EQ(names[page[n].Offset], page[n].Name); // where it came from, carried along
                }
            }
        }
    }
}

TEST(ListedOrder, TheKeyOfEightBytesNeverContradictsTheOrder) {
    const std::vector<std::string> names = {"a", "A", "ab", "abcdefgh", "ABCDEFGH", "abcdefgh0", "abcdefgi", "_", "`", "[", "{",
                                            "\xfc", "\xdc", "z", "Z", std::string("ab\0", 3), "abcdefghabcdefgh", "abcdefghabcdefgI"};
    for (const std::string& a : names)
        for (const std::string& b : names)
            if (accounts::ListedBefore(a, b)) {
                EXPECT_LE(accounts::OrderKey(a, 0), accounts::OrderKey(b, 0)) << a << " / " << b;
                if (accounts::OrderKey(a, 0) == accounts::OrderKey(b, 0)) {
                    EXPECT_LE(accounts::OrderKey(a, 1), accounts::OrderKey(b, 1)) << a << " / " << b;
                }
            }
}

TEST(ListedOrder, EveryPageIsThatOfAPlainSortWhateverTheNamesShare) {
    // Names that tie on their first eight bytes and on sixteen, in both cases,
    // of every length around the key's eight bytes, shuffled.
    std::vector<std::string> tied;
    for (int n = 0; n < 40; ++n) {
        tied.push_back("commonpr" + std::to_string(n));
        tied.push_back("COMMONPREFIXLONG" + std::to_string(n * 7));
        tied.push_back(std::string("commonprefixlong").substr(0, static_cast<size_t>(n % 17)));
        tied.push_back((n % 2 ? "User" : "user") + std::to_string(1000 + n));
    }
    tied.push_back(std::string("commonpr\0", 9));
    tied.push_back(std::string("commonprefixlong\0x", 18));
    std::sort(tied.begin(), tied.end());
    tied.erase(std::unique(tied.begin(), tied.end()), tied.end());
    std::shuffle(tied.begin(), tied.end(), std::mt19937(3));
    ExpectEveryPageAsSorted(tied, "tied");

    // All the same but for their last byte, past several keys.
    std::vector<std::string> deep;
    for (int n = 0; n < 60; ++n) deep.push_back(std::string(40, 'q') + static_cast<char>('0' + n % 60));
    std::shuffle(deep.begin(), deep.end(), std::mt19937(4));
    ExpectEveryPageAsSorted(deep, "deep");

    // Random names of few bytes, so that many tie and many differ only in case.
    std::mt19937 random(5);
    std::vector<std::string> few;
    const std::string bytes = "aAbB\xe1";
    for (int n = 0; n < 300; ++n) {
        std::string name(1 + random() % 12, ' ');
        for (char& c : name) c = bytes[random() % bytes.size()];
        few.push_back(name);
    }
    std::sort(few.begin(), few.end());
    few.erase(std::unique(few.begin(), few.end()), few.end());
    ExpectEveryPageAsSorted(few, "few");
}

TEST(ListedOrder, APageBeyondTheNamesOrOfNoNamesIsEmpty) {
    const std::vector<std::string> names = {"b", "a"};
    int passes = 0;
    const accounts::NamePass pass = [&](const accounts::NameVisit& visit) {
        ++passes;
        for (size_t n = 0; n < names.size(); ++n) visit(names[n], n, 0);
    };
    const std::vector<uint64_t> keys = {accounts::OrderKey("b", 0), accounts::OrderKey("a", 0)};
    EXPECT_TRUE(accounts::SelectInOrder(keys, pass, 2, 1).empty());
    EXPECT_TRUE(accounts::SelectInOrder(keys, pass, 1, 2).empty());
    EXPECT_TRUE(accounts::SelectInOrder(keys, pass, 0, 0).empty());
    EXPECT_EQ(passes, 0); // nothing to choose, nothing read
}

} // namespace

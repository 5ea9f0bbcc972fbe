// Tables of accounts: CSV as read and written, a table read from CSV, and
// what importing a table into an account file plans, row by row.
#include "accounts/csv.h"
#include "accounts/import.h"
#include "platform/errors.h"
#include "profile/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using accounts::csv::Parse;

std::vector<std::vector<std::string>> Fields(std::string_view text) {
    std::vector<std::vector<std::string>> fields;
    for (const accounts::csv::Record& record : Parse(text)) fields.push_back(record.Fields);
    return fields;
}

std::string FailureOf(std::string_view text) {
    try {
        Parse(text);
    } catch (const platform::Failure& failure) {
        return failure.description;
    }
    return "";
}

TEST(Csv, ReadsQuotedFieldsLineEndsAndEmptyLines) {
    using Table = std::vector<std::vector<std::string>>;
    const struct {
        const char* name;
        std::string text;
        Table fields;
    } cases[] = {
        {"CR LF and a last record without one", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"lone LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"empty fields", ",\r\n", {{"", ""}}},
        {"quotes doubled, commas and line breaks inside", "\"a,\"\"b\"\"\",\"x\r\ny\"\r\n", {{"a,\"b\"", "x\r\ny"}}},
        {"empty lines are no records", "\r\na\r\n\r\n\nb\r\n", {{"a"}, {"b"}}},
        {"a byte-order mark left out", "\xEF\xBB\xBFUserName\r\n", {{"UserName"}}},
        {"blanks kept", " a , b \r\n", {{" a ", " b "}}},
        {"a CR at the very end", "a,b\r", {{"a", "b"}}},
        {"a CR at the very end after quotes", "a,\"b\"\r", {{"a", "b"}}},
        {"bytes of the code page as they are", "M\xFCller\r\n", {{"M\xFCller"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Fields(c.text), c.fields) << c.name;
    // A record's line is where it starts, counting the line breaks inside quotes.
    const std::vector<accounts::csv::Record> records = Parse("h\r\n\"a\r\nb\"\r\n\r\nc\r\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].Line, 2u);
    EXPECT_EQ(records[2].Line, 5u);
}

TEST(Csv, WhatIsNoCsvIsRefusedNamingTheLine) {
    EXPECT_EQ(FailureOf("a\r\nb\"c\r\n"), "Line 2 is no CSV: a quote inside a field that does not start with one");
    EXPECT_EQ(FailureOf("a\r\n\"b\"c\r\n"), "Line 2 is no CSV: text after a field's closing quote");
    EXPECT_EQ(FailureOf("a\r\n\"b,c\r\nd\r\n"), "Line 2 is no CSV: a quoted field does not close");
    EXPECT_EQ(FailureOf("\"a\"\rb\r\n"), "Line 1 is no CSV: a CR that ends no line");
}

TEST(Csv, WhatIsWrittenReadsBackTheSame) {
    const std::vector<std::vector<std::string>> table = {
        {"plain", "", "with,comma", "with \"quotes\""}, {"line\r\nbreak", "lone\nLF", "\"", ","}, {"M\xFCller", " ", "x", "y"}};
    std::string text;
    for (const std::vector<std::string>& row : table) {
        const std::vector<std::string_view> views(row.begin(), row.end());
        accounts::csv::AppendRecord(text, views);
    }
    EXPECT_TRUE(text.starts_with("plain,,\"with,comma\",\"with \"\"quotes\"\"\"\r\n")) << text;
    EXPECT_EQ(Fields(text), table);
}

std::string TableFailure(std::string_view text) {
    try {
        accounts::TableFromCsv(text);
    } catch (const platform::Failure& failure) {
        return failure.description;
    }
    return "";
}

TEST(ImportTable, TheHeaderNamesUserNameAndKeysOnce) {
    const accounts::ImportTable table = accounts::TableFromCsv("username,GROUP,Access10\r\nbob,g,\r\n");
    ASSERT_EQ(table.Rows.size(), 1u);
    EXPECT_EQ(table.Rows[0].Number, 2u);
    EXPECT_EQ(table.Rows[0].UserName, "bob");
    EXPECT_TRUE(table.Rows[0].HasKey[accounts::EnableKey + 1]) << "Group";
    EXPECT_EQ(table.Rows[0].Values[accounts::EnableKey + 1], "g");
    EXPECT_FALSE(table.Rows[0].HasKey[accounts::EnableKey]);

    for (const std::string text : {"", "Group\r\nx\r\n", "UserName,Colour\r\n", "UserName,Group,group\r\n", "UserName,UserName\r\n",
                                   "UserName,Group\r\nbob\r\n", "UserName\r\nbob,extra\r\n"})
        EXPECT_NE(TableFailure(text), "") << text;
}

accounts::ImportTable TableOf(std::string_view csv) { return accounts::TableFromCsv(csv); }

TEST(ImportPlan, AddsChangesAndRefusesRowByRow) {
    const profile::Document current("[USER=alice]\r\nEnable=YES\r\nGroup=staff\r\n[USER=bob]\r\nPassword=$y$old\r\n");
    const accounts::ImportPlan plan = accounts::PlanImport(TableOf("UserName,Group,Password\r\n"
                                                                   "alice,staff,\r\n"      // unchanged
                                                                   " ALICE2 ,x,\r\n"       // added, Enable=YES
                                                                   "Bob,staff,$y$new\r\n"  // changed
                                                                   ",x,\r\n"               // no name
                                                                   "carol,x,clear\r\n"     // no hash
                                                                   "alice2,y,\r\n"),       // named twice
                                                           &current);
    ASSERT_EQ(plan.Changes.size(), 2u);
    EXPECT_EQ(plan.Changes[0].Action, "add");
    EXPECT_EQ(plan.Changes[0].Account, "ALICE2");
    EXPECT_EQ(plan.Changes[0].ChangedKeys, (std::vector<std::string>{"Enable", "Group"}));
    EXPECT_EQ(plan.Changes[1].Action, "edit");
    EXPECT_EQ(plan.Changes[1].Account, "bob") << "as the file spells it";
    EXPECT_EQ(plan.Changes[1].ChangedKeys, (std::vector<std::string>{"Password", "Group"}));
    EXPECT_EQ(plan.Unchanged, 1u);
    ASSERT_EQ(plan.Refused.size(), 3u);
    EXPECT_EQ(plan.Refused[0].Number, 5u);
    EXPECT_EQ(plan.Refused[1].Number, 6u);
    EXPECT_EQ(plan.Refused[1].Name, "carol");
    EXPECT_EQ(plan.Refused[2].Number, 7u);

    // Into no file at all, every row adds.
    const accounts::ImportPlan fresh = accounts::PlanImport(TableOf("UserName\r\nx\r\ny\r\n"), nullptr);
    EXPECT_EQ(fresh.Changes.size(), 2u);
    EXPECT_TRUE(fresh.Refused.empty());
}

} // namespace

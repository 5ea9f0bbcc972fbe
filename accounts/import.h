// Accounts added and changed from a table (a CSV file, a JSON list): all of
// them in one replacement of the account file, or none when any row is
// refused. A table names UserName and any of the keys; a key it leaves out
// stays as it is. Passwords come only as the hashes the file stores: an
// empty Password keeps the account's, a value that is no hash refuses its row.
#pragma once

#include "accounts/change.h"
#include "accounts/keys.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

struct ImportTable {
    struct Row {
        size_t Number = 0; // as the file counts it (the CSV line, the JSON item)
        std::string UserName;
        std::array<bool, AccountKeys.size()> HasKey{};      // the keys it gives
        std::array<std::string, AccountKeys.size()> Values; // "" for a key it leaves out
    };
    std::vector<Row> Rows;
};

// The table a CSV text holds: a header record naming UserName and any of the
// keys of AccountKeys (each once, compared as the file compares keys), then a
// record per account with as many fields. Raises a Failure
// (ERR_INVALID_ARGUMENT) saying what is wrong with the header, a record's
// number of fields, or the CSV itself.
ImportTable TableFromCsv(std::string_view text);

// The columns of a table from names (UserName and keys); raises as
// TableFromCsv does for a name that is none of them, or one named twice.
// Answers, for each name, the key's number in AccountKeys, or
// ImportUserName for UserName.
inline constexpr size_t ImportUserName = AccountKeys.size();
std::vector<size_t> ImportColumns(const std::vector<std::string>& names);

struct RefusedRow {
    size_t Number = 0;
    std::string Name;
    std::string Reason;
};

struct ImportPlan {
    std::vector<AccountChange> Changes; // "add" and "edit", in the table's order
    std::vector<RefusedRow> Refused;
    size_t Unchanged = 0; // rows whose account already holds what they give
    // The version of the account file it was made from (AccountFileVersion),
    // when a preview or a commit at a version takes it; "" otherwise.
    std::string FileVersion;
    // CommitImport at a version found the file at another: nothing was written.
    bool FileChanged = false;
};

// What importing `table` into `current` (the whole account file, nullptr when
// there is none) does.
ImportPlan PlanImport(const ImportTable& table, const profile::Document* current);

// What importing `table` into the account file as it is now would do (the
// file read without its lock, for a preview), with the file's version.
ImportPlan PreviewImport(const ImportTable& table);

// Imports `table` under the account file's lock in one replacement, one
// backup and one audit line per account; nothing is written when a row is
// refused or nothing changes. Given `onlyAtVersion` (a preview's
// FileVersion), nothing is written either unless the file still has that
// version: the plan then says FileChanged, made from the file as it is now
// with its version. Answers the plan as made under the lock.
ImportPlan CommitImport(const ImportTable& table, std::string_view onlyAtVersion = {});

} // namespace accounts

#include "accounts/import.h"

#include "accounts/account.h"
#include "accounts/account_file.h"
#include "accounts/csv.h"
#include "accounts/installation.h"
#include "accounts/rules.h"
#include "accounts/version.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file_versions.h"
#include "profile/bytes.h"
#include "profile/document.h"
#include "profile/encoding.h"
#include "profile/grammar.h"

#include <algorithm>
#include <map>

namespace accounts {
namespace {

[[noreturn]] void Refuse(std::string what) { throw platform::Failure(platform::ERR_INVALID_ARGUMENT, std::move(what)); }

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = platform::LowerAscii(c);
    return folded;
}

// Why a row is refused; "" when it is not.
std::string RowMistake(const ImportTable::Row& row) {
    AccountRecord record{row.UserName, row.Values};
    // The password is a stored hash, checked below, not a password to hash.
    record.Values[PasswordKey].clear();
    for (const InputMistake& mistake : FindInputMistakes(record)) {
        const std::string key(AccountKeys[mistake.key].Name);
        switch (mistake.kind) {
        case MistakeKind::NameEmpty: return "no name";
        case MistakeKind::NameBadCharacter: return "the name holds \"]\", a line break or a NUL character";
        case MistakeKind::NameControlCharacter: return "the name holds a control character";
        case MistakeKind::NameNoBreakSpace: return "the name begins or ends with a no-break space";
        case MistakeKind::NameTooLong: return "the name is longer than " + std::to_string(LongestAccountName) + " characters";
        case MistakeKind::ValueBreaksLine: return "the value of " + key + " holds a line break or a NUL character";
        case MistakeKind::ValueTooLong: return "the value of " + key + " is longer than " + std::to_string(LongestValue) + " characters";
        case MistakeKind::PasswordTooLong: break;
        }
    }
    const std::string& password = row.Values[PasswordKey];
    if (!password.empty() && (!password.starts_with('$') || HoldsLineBreakOrNul(password) || password.size() > LongestValue))
        return "the Password is no password hash (an import takes the hashes the account file stores, never a clear password)";
    return {};
}

// The account a section of `current` holds, when there is one.
std::optional<Account> AccountIn(const profile::Document* current, const profile::Section* section) {
    if (current == nullptr || section == nullptr) return std::nullopt;
    return AccountOfSection(section->name, profile::SectionText(*current, *section));
}

} // namespace

std::vector<size_t> ImportColumns(const std::vector<std::string>& names) {
    std::vector<size_t> columns;
    bool userName = false;
    std::array<bool, AccountKeys.size()> named{};
    for (const std::string& name : names) {
        size_t column = ImportUserName;
        if (!platform::EqualsIgnoringCase(name, "UserName")) {
            const auto key = std::find_if(AccountKeys.begin(), AccountKeys.end(),
                                          [&](const AccountKey& k) { return platform::EqualsIgnoringCase(k.Name, name); });
            if (key == AccountKeys.end()) Refuse("\"" + name + "\" is neither UserName nor a key of an account");
            column = static_cast<size_t>(key - AccountKeys.begin());
        }
        const bool twice = column == ImportUserName ? userName : named[column];
        if (twice) Refuse("\"" + name + "\" is named twice");
        if (column == ImportUserName) userName = true;
        else named[column] = true;
        columns.push_back(column);
    }
    if (!userName) Refuse("no UserName column");
    return columns;
}

ImportTable TableFromCsv(std::string_view text) {
    const std::vector<csv::Record> records = csv::Parse(text);
    if (records.empty()) Refuse("no header record (UserName and the keys)");
    ImportTable table;
    const std::vector<size_t> columns = ImportColumns(records.front().Fields);
    for (size_t r = 1; r < records.size(); ++r) {
        const csv::Record& record = records[r];
        if (record.Fields.size() != columns.size())
            Refuse("Line " + std::to_string(record.Line) + " has " + std::to_string(record.Fields.size()) + " fields, the header " +
                   std::to_string(columns.size()));
        ImportTable::Row row;
        row.Number = record.Line;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (columns[c] == ImportUserName) {
                row.UserName = record.Fields[c];
            } else {
                row.HasKey[columns[c]] = true;
                row.Values[columns[c]] = record.Fields[c];
            }
        }
        table.Rows.push_back(std::move(row));
    }
    return table;
}

ImportPlan PlanImport(const ImportTable& table, const profile::Document* current) {
    ImportPlan plan;
    std::map<std::string, size_t> named; // folded name -> the row that named it first
    for (const ImportTable::Row& given : table.Rows) {
        ImportTable::Row row = given;
        // Stored as the pages store a name: without the blanks at its ends.
        row.UserName = std::string(profile::StripBlanks(row.UserName));
        if (std::string mistake = RowMistake(row); !mistake.empty()) {
            plan.Refused.push_back({row.Number, row.UserName, std::move(mistake)});
            continue;
        }
        const auto [first, added] = named.emplace(Folded(row.UserName), row.Number);
        if (!added) {
            plan.Refused.push_back({row.Number, row.UserName, "the table gives this account twice (first at " + std::to_string(first->second) + ")"});
            continue;
        }
        const profile::Section* section = current != nullptr ? current->FindSection(profile::StripBlanks(AccountSection(row.UserName))) : nullptr;
        const std::optional<Account> account = AccountIn(current, section);
        profile::ProfileKeys keys;
        for (const size_t k : KeyWriteOrder) {
            if (!row.HasKey[k] && !(k == EnableKey && !account)) continue;
            const std::string& value = row.Values[k];
            if (k == PasswordKey && value.empty()) continue; // the password stays
            if (account) {
                // What the read gives already stays unwritten.
                if (account->Values[k] == value) continue;
                keys.emplace_back(AccountKeys[k].Name, value);
            } else if (k == EnableKey || !value.empty()) {
                // A new account gets Enable (YES when the table gives none) and every key with a value.
                keys.emplace_back(AccountKeys[k].Name, k == EnableKey && value.empty() ? "YES" : value);
            }
        }
        if (keys.empty()) {
            ++plan.Unchanged;
            continue;
        }
        const std::string name = account ? account->Name : row.UserName;
        plan.Changes.push_back({account ? "edit" : "add", name, KeysChangedBy(current, section, keys),
                                {AccountSection(row.UserName), std::move(keys), false}});
    }
    return plan;
}

ImportPlan PreviewImport(const ImportTable& table) {
    std::optional<profile::FileVersion> file = profile::FileVersion::Open(platform::file_versions::Locate(AccountFile()));
    if (!file) {
        ImportPlan plan = PlanImport(table, nullptr);
        plan.FileVersion = AccountFileVersion("");
        return plan;
    }
    std::string bytes = file->ReadWhole();
    // The version of the bytes as stored, as the commit under the lock takes it.
    std::string version = AccountFileVersion(bytes);
    const profile::Document current(profile::Readable(std::move(bytes)));
    ImportPlan plan = PlanImport(table, &current);
    plan.FileVersion = std::move(version);
    return plan;
}

ImportPlan CommitImport(const ImportTable& table, std::string_view onlyAtVersion) {
    ImportPlan plan;
    CommitAccountChanges([&](const profile::Document* current) {
        plan = PlanImport(table, current);
        // Hashing the whole file costs a pass over it: only an import that
        // asks for a version pays it.
        if (!onlyAtVersion.empty()) {
            plan.FileVersion = AccountFileVersion(current != nullptr ? std::string_view(current->Bytes()) : std::string_view());
            plan.FileChanged = plan.FileVersion != onlyAtVersion;
        }
        if (plan.FileChanged || !plan.Refused.empty()) return std::vector<AccountChange>();
        return plan.Changes;
    });
    return plan;
}

} // namespace accounts

#include "accounts/export.h"

#include "accounts/csv.h"
#include "accounts/keys.h"

#include <array>

namespace accounts {

namespace {

// The name, then the keys' fields in AccountKeys order; `field(k)` gives key k's.
template <class Field>
void AppendExported(std::string& out, std::string_view name, bool withPasswords, Field&& field) {
    // A record is written for every account of an export: its fields stay off the heap.
    std::array<std::string_view, AccountKeys.size() + 1> fields;
    size_t count = 0;
    fields[count++] = name;
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        if (k != PasswordKey || withPasswords) fields[count++] = field(k);
    csv::AppendRecord(out, std::span<const std::string_view>(fields.data(), count));
}

} // namespace

void AppendExportHeader(std::string& out, bool withPasswords) {
    AppendExported(out, "UserName", withPasswords, [](size_t k) { return AccountKeys[k].Name; });
}

void AppendExportRecord(std::string& out, const Account& account, bool withPasswords) {
    AppendExported(out, account.Name, withPasswords, [&](size_t k) { return std::string_view(account.Values[k]); });
}

} // namespace accounts

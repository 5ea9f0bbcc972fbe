#include "cli/json.h"

#include "platform/code_page.h"
#include "platform/errors.h"

#include <nlohmann/json.hpp>

namespace cli::json {
namespace {

using json = nlohmann::ordered_json;

[[noreturn]] void Refuse(std::string what) { throw platform::Failure(platform::ERR_INVALID_ARGUMENT, std::move(what)); }

std::string Utf8(std::string_view stored) { return platform::code_page::Utf8FromAnsi(stored); }

std::string Ansi(const std::string& utf8, std::string_view what) {
    std::string unheld;
    if (std::optional<std::string> ansi = platform::code_page::AnsiFromUtf8(utf8, &unheld)) return *ansi;
    Refuse(std::string(what) + " holds \"" + unheld + "\", which the account file's code page cannot hold");
}

} // namespace

std::string AccountObject(const accounts::Account& account, bool withPassword) {
    json object = json::object();
    object["UserName"] = Utf8(account.Name);
    for (size_t k = 0; k < accounts::AccountKeys.size(); ++k) {
        if (k == accounts::PasswordKey && !withPassword) continue;
        object[std::string(accounts::AccountKeys[k].Name)] = Utf8(account.Values[k]);
    }
    return object.dump();
}

std::string NameArray(const std::vector<std::string>& names) {
    json array = json::array();
    for (const std::string& name : names) array.push_back(Utf8(name));
    return array.dump();
}

accounts::ImportTable TableFromJson(std::string_view text) {
    json parsed;
    try {
        parsed = json::parse(text);
    } catch (const json::parse_error& error) {
        Refuse(std::string("no JSON: ") + error.what());
    }
    if (!parsed.is_array()) Refuse("no JSON array of accounts");
    accounts::ImportTable table;
    for (size_t n = 0; n < parsed.size(); ++n) {
        const json& item = parsed[n];
        const std::string where = "item " + std::to_string(n + 1);
        if (!item.is_object()) Refuse(where + " is no object");
        std::vector<std::string> names;
        for (const auto& [name, value] : item.items()) {
            if (!value.is_string()) Refuse(where + ": the value of \"" + name + "\" is no string");
            names.push_back(name);
        }
        const std::vector<size_t> columns = accounts::ImportColumns(names);
        accounts::ImportTable::Row row;
        row.Number = n + 1;
        size_t c = 0;
        for (const auto& [name, value] : item.items()) {
            const std::string ansi = Ansi(value.get<std::string>(), where + ": " + name);
            if (columns[c] == accounts::ImportUserName) {
                row.UserName = ansi;
            } else {
                row.HasKey[columns[c]] = true;
                row.Values[columns[c]] = ansi;
            }
            ++c;
        }
        table.Rows.push_back(std::move(row));
    }
    return table;
}

} // namespace cli::json

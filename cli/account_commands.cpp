// list, show, add, set, enable, disable, delete.
#include "accounts/account.h"
#include "accounts/account_file.h"
#include "accounts/change.h"
#include "accounts/csv.h"
#include "accounts/keys.h"
#include "accounts/name_search.h"
#include "accounts/password.h"
#include "accounts/rules.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/json.h"
#include "cli/run.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/password_hash.h"
#include "profile/document.h"
#include "profile/grammar.h"

#include <algorithm>
#include <optional>

namespace cli {
namespace {

using namespace accounts;

[[noreturn]] void Refuse(std::string what) { throw platform::Failure(platform::ERR_INVALID_ARGUMENT, std::move(what)); }

std::string Format(const Arguments& arguments, std::initializer_list<std::string_view> formats) {
    const std::string format = arguments.Value("--format").value_or("text");
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) throw Usage("unknown format " + format);
    return format;
}

// A name as the account file stores it: given in the command's encoding, without the blanks at its ends.
std::string AccountName(const std::string& given) { return std::string(profile::StripBlanks(Stored(given, "The name"))); }

// The number of the key named `name` in AccountKeys (compared as the file compares keys).
size_t KeyNumber(std::string_view name) {
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        if (platform::EqualsIgnoringCase(AccountKeys[k].Name, name)) return k;
    throw Usage("\"" + std::string(name) + "\" is no key of an account");
}

// The KEY=VALUE words of add and set, and the password they ask for.
struct Given {
    AccountRecord record;
    std::array<bool, AccountKeys.size()> has{};
    bool password = false;
};

Given GivenValues(const Arguments& arguments, size_t first) {
    const Words& words = arguments.Words();
    if (words.size() <= first - 1) throw Usage("no account name");
    Given given;
    given.record.UserName = AccountName(words[first - 1]);
    for (size_t n = first; n < words.size(); ++n) {
        const size_t equals = words[n].find('=');
        if (equals == std::string::npos) throw Usage("\"" + words[n] + "\" is no KEY=VALUE");
        const size_t k = KeyNumber(words[n].substr(0, equals));
        if (k == PasswordKey) throw Usage("a password comes from standard input (--password-stdin), never from the command line");
        if (given.has[k]) throw Usage(std::string(AccountKeys[k].Name) + " is given twice");
        given.has[k] = true;
        given.record.Values[k] = Stored(words[n].substr(equals + 1), "The value of " + std::string(AccountKeys[k].Name));
    }
    if (arguments.Flag("--password-stdin")) {
        given.password = true;
        given.record.Values[PasswordKey] = Stored(ReadInputLine(), "The password");
        if (given.record.Values[PasswordKey].empty()) Refuse("The password read from standard input is empty");
    }
    for (const InputMistake& mistake : FindInputMistakes(given.record)) {
        const std::string key(AccountKeys[mistake.key].Name);
        switch (mistake.kind) {
        case MistakeKind::NameEmpty: Refuse("The account name is empty");
        case MistakeKind::NameBadCharacter: Refuse("The account name holds \"]\", a line break or a NUL character");
        case MistakeKind::NameControlCharacter: Refuse("The account name holds a control character");
        case MistakeKind::NameNoBreakSpace: Refuse("The account name begins or ends with a no-break space");
        case MistakeKind::NameTooLong: Refuse("The account name is longer than " + std::to_string(LongestAccountName) + " characters");
        case MistakeKind::ValueBreaksLine: Refuse("The value of " + key + " holds a line break or a NUL character");
        case MistakeKind::ValueTooLong: Refuse("The value of " + key + " is longer than " + std::to_string(LongestValue) + " characters");
        case MistakeKind::PasswordTooLong:
            Refuse("The password is longer than " + std::to_string(platform::LongestPassword()) + " characters");
        }
    }
    return given;
}

// The hash the password program makes of the given password ("" when none was given).
std::string Encrypted(PasswordExchange& exchange, const Given& given) {
    return given.password ? exchange.Encrypt(given.record.Values[PasswordKey]) : std::string();
}

// add or set, under the exchange's lock when a password is hashed.
int Save(const Words& words, bool adding) {
    const Arguments arguments(words, {}, {"--password-stdin"});
    const Given given = GivenValues(arguments, 2);
    if (!adding && !given.password && std::none_of(given.has.begin(), given.has.end(), [](bool has) { return has; }))
        throw Usage("set needs KEY=VALUE or --password-stdin");
    PasswordExchange exchange; // stale exchange files go first, and again when the block is left
    const std::string encrypted = Encrypted(exchange, given);
    const std::optional<AccountChange> change =
        CommitAccountChange(given.record.UserName, [&](const profile::Document* current) -> std::optional<AccountChange> {
            const profile::Section* section = FindAccountSection(current, given.record.UserName);
            if (adding && section != nullptr)
                Refuse("An account named " + std::string(AccountNameOf(section->name)) + " exists already");
            if (!adding && section == nullptr) Refuse("There is no account " + given.record.UserName);
            profile::ProfileKeys keys;
            for (const size_t k : KeyWriteOrder) {
                if (k == PasswordKey) {
                    if (!encrypted.empty()) keys.emplace_back(AccountKeys[k].Name, encrypted);
                } else if (given.has[k]) {
                    keys.emplace_back(AccountKeys[k].Name, given.record.Values[k]);
                } else if (adding && k == EnableKey) {
                    keys.emplace_back(AccountKeys[k].Name, "YES");
                }
            }
            const std::vector<std::string> changed = KeysChangedBy(current, section, keys);
            if (changed.empty()) return std::nullopt;
            return AccountChange{adding ? "add" : "edit",
                                 adding ? given.record.UserName : std::string(AccountNameOf(section->name)), changed,
                                 {AccountSection(given.record.UserName), keys, false}};
        });
    RemoveExchangeFiles();
    if (change) PrintChange(*change);
    else Out("nothing changed\n");
    return Done;
}

// enable, disable and delete: every account named, in one replacement; none
// when one is missing.
int ChangeMany(const Words& words, const std::optional<std::string>& enable) {
    const Arguments arguments(words, {}, {});
    const std::string action = enable ? "edit" : "delete"; // as the audit log names them
    if (arguments.Words().size() < 2) throw Usage(arguments.Words().front() + " needs at least one account name");
    std::vector<std::string> names;
    for (size_t n = 1; n < arguments.Words().size(); ++n) names.push_back(AccountName(arguments.Words()[n]));
    const std::vector<AccountChange> made = CommitAccountChanges([&](const profile::Document* current) {
        std::vector<AccountChange> changes;
        std::vector<std::string> missing;
        std::vector<std::string> seen;
        for (const std::string& name : names) {
            const profile::Section* section = FindAccountSection(current, name);
            if (section == nullptr) {
                missing.push_back(name);
                continue;
            }
            const std::string spelt(AccountNameOf(section->name));
            if (std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return platform::EqualsIgnoringCase(s, spelt); }))
                continue;
            seen.push_back(spelt);
            if (!enable) {
                std::vector<std::string> held;
                for (const AccountKey& key : AccountKeys)
                    if (current->FindKey(*section, key.Name)) held.emplace_back(key.Name);
                changes.push_back({action, spelt, held, {AccountSection(name), {}, true}});
                continue;
            }
            const profile::ProfileKeys keys{{"Enable", *enable}};
            const std::vector<std::string> changed = KeysChangedBy(current, section, keys);
            if (!changed.empty()) changes.push_back({action, spelt, changed, {AccountSection(name), keys, false}});
        }
        if (!missing.empty()) {
            Refuse("There is no account " + Joined(missing) + "; nothing was changed");
        }
        return changes;
    });
    for (const AccountChange& change : made) PrintChange(change);
    if (made.empty()) Out("nothing changed\n");
    return Done;
}

} // namespace

int List(const Words& words) {
    const Arguments arguments(words, {"--find", "--format"}, {});
    const std::string format = Format(arguments, {"text", "csv", "json"});
    if (arguments.Words().size() > 1) throw Usage("list takes no account names");
    const std::string find = Stored(arguments.Value("--find").value_or(""), "The text to find");
    if (find.size() > LongestAccountName)
        Refuse("The text to find is longer than an account name can be (" + std::to_string(LongestAccountName) + " characters)");
    const NameSearch search(find);
    std::vector<std::string> names; // for JSON, which is written whole
    std::string out;
    if (format == "csv") out = "UserName\r\n";
    ForEachAccountName([&](std::string_view name) {
        if (!search.Holds(name)) return true;
        if (format == "json") {
            names.emplace_back(name);
            return true;
        }
        if (format == "csv") {
            const std::string shown = Shown(name);
            const std::string_view field = shown;
            csv::AppendRecord(out, std::span<const std::string_view>(&field, 1));
        } else {
            out += Shown(name);
            out += '\n';
        }
        if (out.size() >= (1 << 16)) {
            Out(out);
            out.clear();
        }
        return true;
    });
    if (format == "json") out = json::NameArray(names) + "\n";
    Out(out);
    return Done;
}

int Show(const Words& words) {
    const Arguments arguments(words, {"--format"}, {});
    const std::string format = Format(arguments, {"text", "json"});
    if (arguments.Words().size() != 2) throw Usage("show takes one account name");
    const std::string name = AccountName(arguments.Words()[1]);
    const std::optional<Account> account = ReadAccount(name);
    if (!account) Refuse("There is no account " + name);
    if (format == "json") {
        Out(json::AccountObject(*account, false) + "\n");
        return Done;
    }
    std::string out = "UserName: " + Shown(account->Name) + "\n";
    // The keys the account holds a value for; the password only as whether there is one.
    for (size_t k = 0; k < AccountKeys.size(); ++k) {
        if (k == PasswordKey) out += account->Values[k].empty() ? "Password: (none)\n" : "Password: (a hash is stored)\n";
        else if (!account->Values[k].empty()) out += std::string(AccountKeys[k].Name) + ": " + Shown(account->Values[k]) + "\n";
    }
    Out(out);
    return Done;
}

int Add(const Words& words) { return Save(words, true); }
int Set(const Words& words) { return Save(words, false); }
int Enable(const Words& words) { return ChangeMany(words, "YES"); }
int Disable(const Words& words) { return ChangeMany(words, "NO"); }
int Delete(const Words& words) { return ChangeMany(words, std::nullopt); }

} // namespace cli

// history, backups and restore.
#include "accounts/audit_log.h"
#include "accounts/restore.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/run.h"

#include <charconv>

namespace cli {
namespace {

using namespace accounts;

void PrintDifferences(const std::vector<AccountDifference>& differences) {
    for (const AccountDifference& difference : differences) {
        switch (difference.What) {
        case AccountDifference::Kind::Added: Out("add " + Shown(difference.Account)); break;
        case AccountDifference::Kind::Removed: Out("delete " + Shown(difference.Account)); break;
        case AccountDifference::Kind::Changed: Out("edit " + Shown(difference.Account)); break;
        }
        Out(difference.Keys.empty() ? "\n" : ": " + Joined(difference.Keys) + "\n");
    }
}

} // namespace

int History(const Words& words) {
    const Arguments arguments(words, {"--limit"}, {});
    if (arguments.Words().size() > 1) throw Usage("history takes no names");
    size_t limit = 20;
    if (const std::optional<std::string> given = arguments.Value("--limit")) {
        const char* end = given->data() + given->size();
        const auto [stop, error] = std::from_chars(given->data(), end, limit);
        if (given->empty() || error != std::errc() || stop != end || limit == 0 || limit > 100000)
            throw Usage("--limit takes a number from 1 to 100000");
    }
    // Newest first, one line each: time, user, address, action, account, keys, separated by a TAB.
    std::string out;
    for (const AuditEntry& entry : NewestAuditEntries(limit))
        out += entry.Time + "\t" + Shown(entry.User) + "\t" + entry.Address + "\t" + entry.Action + "\t" + Shown(entry.Account) +
               "\t" + entry.ChangedKeys + "\n";
    Out(out);
    return Done;
}

int Backups(const Words& words) {
    const Arguments arguments(words, {}, {});
    if (arguments.Words().size() > 1) throw Usage("backups takes no names");
    // Newest first: name, time, size in bytes.
    std::string out;
    for (const BackupFile& backup : ListBackups())
        out += backup.Name + "\t" + backup.Time + "\t" + std::to_string(backup.Size) + "\n";
    Out(out);
    return Done;
}

int Restore(const Words& words) {
    const Arguments arguments(words, {}, {"--dry-run"});
    if (arguments.Words().size() != 2) throw Usage("restore takes one backup");
    const std::string& name = arguments.Words()[1];
    if (arguments.Flag("--dry-run")) {
        PrintDifferences(RestoreDifferences(name));
        return Done;
    }
    const std::optional<std::vector<AccountDifference>> made = RestoreBackup(name);
    if (!made) {
        Out("nothing changed: the account file holds that backup already\n");
        return Done;
    }
    PrintDifferences(*made);
    Out("restored " + name + "\n");
    return Done;
}

} // namespace cli

// check: whether the installation can work, one line per requirement, with
// what to do when it cannot. Every trial leaves nothing behind.
#include "accounts/account.h"
#include "accounts/audit_log.h"
#include "accounts/installation.h"
#include "accounts/password.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/run.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/file_lock.h"
#include "platform/file_slots.h"
#include "platform/file_system.h"
#include "platform/password_hash.h"
#include "platform/random.h"

#include <functional>

namespace cli {
namespace {

using namespace accounts;

struct Outcome {
    bool ok;
    std::string text; // what was found; for a failure, what to do
};

std::string Described(const platform::Failure& failure) {
    return std::to_string(failure.number) + " - " + failure.description;
}

// A file made and removed again in `folder` (ending in a backslash).
void TryFileIn(const std::string& folder) {
    const std::string trial = folder + "morvane-check." + std::to_string(platform::RandomSeed() % 1000000000) + ".tmp";
    const int16_t slot = platform::FreeFile();
    platform::OpenNewForBinary(slot, trial);
    platform::CloseSlot(slot);
    platform::Kill(trial);
}

std::string WithoutEnd(std::string folder) {
    if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    return folder;
}

} // namespace

int Check(const Words& words) {
    const Arguments arguments(words, {}, {});
    if (arguments.Words().size() > 1) throw Usage("check takes no names");
    const Installation& installation = CurrentInstallation();
    const std::string folder = installation.AccountDir;
    const std::string file = installation.AccountFile();
    bool all = true;
    // `advice`: what to do when the trial fails on the system's refusal.
    const auto report = [&](std::string_view what, std::string_view advice, const std::function<Outcome()>& trial) {
        Outcome outcome{false, {}};
        try {
            outcome = trial();
        } catch (const platform::Failure& failure) {
            outcome = {false, Described(failure) + ": " + std::string(advice)};
        }
        all = all && outcome.ok;
        Out(std::string(outcome.ok ? "ok    " : "FAIL  ") + std::string(what) + ": " + Shown(outcome.text) + "\n");
    };

    Out("as the account " + Shown(platform::AccountName()) + "\n");
    report("configuration", "give this account the right to read c:\\morvanewww\\morvaneWWW.ini", [&]() -> Outcome {
        if (platform::Dir(ConfigurationFile).empty())
            return {false, std::string(ConfigurationFile) + " is missing: the pages then use C:\\morvane.ini; make it with "
                                                            "[Morvane] and Location=<the FTP server's folder>"};
        return {true, std::string(ConfigurationFile) + " (Location " + folder + ", Extras " + (installation.Extras ? "on" : "off") +
                          ", Backups " + std::to_string(installation.BackupsKept) + ")"};
    });
    report("account folder", "give this account the right to search the folder that Location names", [&]() -> Outcome {
        if (folder.size() > 1 && platform::Dir(WithoutEnd(folder), platform::ATTR_DIRECTORY).empty())
            return {false, folder + " is missing (76 - Path not found): make it, or correct Location"};
        return {true, folder};
    });
    report("account file", "check Location, and give this account the right to read the account file", [&]() -> Outcome {
        size_t count = 0;
        ForEachAccountName([&](std::string_view) {
            ++count;
            return true;
        });
        return {true, file + " read, " + std::to_string(count) + (count == 1 ? " account" : " accounts")};
    });
    report("lock", "give this account the right to make files in the account folder (the lock file stays beside the account file)", [&]() -> Outcome {
        const platform::ExclusiveLock lock(file + ".lock");
        return {true, file + ".lock taken and let go"};
    });
    report("replacing the account file", "give this account the right to make and remove its own files in the account folder", [&]() -> Outcome {
        TryFileIn(folder);
        return {true, "a file made and removed in " + folder + " (each change writes its new file there and renames it over " +
                          file + ")"};
    });
    report("upload folder", "make the folder temp at the root of the drive MorvaneWWW.exe lies on, and let this account make files in it", [&]() -> Outcome {
        TryFileIn("C:\\temp\\");
        return {true, "C:\\temp (the upload folder when MorvaneWWW.exe lies on drive C:) takes files"};
    });
    report("audit log and backups", "give this account the right to make files in c:\\morvanewww", [&]() -> Outcome {
        TryFileIn("c:\\morvanewww\\");
        if (!installation.Extras) return {true, "c:\\morvanewww takes files (the extras are off: no log, no backups)"};
        return {true, "c:\\morvanewww takes files for audit.log; backups (" + std::to_string(installation.BackupsKept) +
                          " kept) are made beside the account file"};
    });
    report("password program", "check that makepass.pif is the password program of this release and runs as this account", [&]() -> Outcome {
        if (platform::Dir(PasswordProgram).empty())
            return {false, std::string(PasswordProgram) + " is missing (53 - File not found): copy makepass.pif there"};
        const std::string password = "check-" + std::to_string(platform::RandomSeed() % 1000000000);
        std::string hash;
        {
            PasswordExchange exchange;
            hash = exchange.Encrypt(password);
        }
        RemoveExchangeFiles();
        if (platform::HashMatches(password, hash) != true)
            return {false, std::string(PasswordProgram) + " answered something libcrypt cannot check against the password given"};
        return {true, std::string(PasswordProgram) + " answers with a hash (" + hash.substr(0, hash.find('$', 1) + 1) + "...)"};
    });
    return all ? Done : Refused;
}

} // namespace cli

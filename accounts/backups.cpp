#include "accounts/backups.h"

#include "accounts/account_file.h"
#include "accounts/installation.h"
#include "accounts/time_stamps.h"
#include "cgi/text.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/kept_files.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace accounts {
namespace {

constexpr std::string_view BackupEnd = ".bak";
constexpr size_t StampLength = 16; // yyyymmddThhmmssZ
// A name taken meanwhile is passed over this often; a file system that keeps
// refusing new names is failing for another reason.
constexpr unsigned long MostAttempts = 1000;

bool IsStamp(std::string_view text) {
    if (text.size() != StampLength || text[8] != 'T' || text[15] != 'Z') return false;
    for (size_t n = 0; n < StampLength; ++n)
        if (n != 8 && n != 15 && (text[n] < '0' || text[n] > '9')) return false;
    return true;
}

struct BackupName {
    std::string_view stamp;
    unsigned long number = 0;
};

// The stamp and number of a backup of `fileName`; nullopt for any other name.
std::optional<BackupName> ParseBackupName(std::string_view name, std::string_view fileName) {
    if (name.size() <= fileName.size() + 1 || !cgi::EqualsIgnoringCase(name.substr(0, fileName.size()), fileName) ||
        name[fileName.size()] != '.' || !name.ends_with(BackupEnd))
        return std::nullopt;
    std::string_view rest = name.substr(fileName.size() + 1);
    rest.remove_suffix(BackupEnd.size());
    BackupName backup{rest.substr(0, StampLength)};
    if (!IsStamp(backup.stamp)) return std::nullopt;
    rest.remove_prefix(backup.stamp.size());
    if (rest.empty()) return backup;
    if (rest.front() != '-' || rest.size() < 2) return std::nullopt;
    const char* end = rest.data() + rest.size();
    const auto [stop, error] = std::from_chars(rest.data() + 1, end, backup.number);
    if (error != std::errc() || stop != end || backup.number == 0) return std::nullopt;
    return backup;
}

bool Before(const BackupName& a, const BackupName& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
}

} // namespace

bool IsBackupName(std::string_view name) { return ParseBackupName(name, CurrentInstallation().FileName).has_value(); }

std::optional<std::string> BackupTime(std::string_view name) {
    const std::optional<BackupName> backup = ParseBackupName(name, CurrentInstallation().FileName);
    if (!backup) return std::nullopt;
    // yyyymmddThhmmssZ to yyyy-mm-ddThh:mm:ssZ, appended piece by piece
    // (g++ 12 misreads the concatenation of temporaries in release builds).
    const std::string_view stamp = backup->stamp;
    std::string time;
    for (size_t n = 0; n < stamp.size(); ++n) {
        if (n == 4 || n == 6) time += '-';
        if (n == 11 || n == 13) time += ':';
        time += stamp[n];
    }
    return time;
}

bool BackupBefore(std::string_view a, std::string_view b) {
    const std::optional<BackupName> x = ParseBackupName(a, CurrentInstallation().FileName);
    const std::optional<BackupName> y = ParseBackupName(b, CurrentInstallation().FileName);
    if (!x || !y) return a < b;
    return Before(*x, *y);
}

std::vector<std::string> BackupsBeyond(const std::vector<std::string>& names, std::string_view fileName, size_t kept,
                                       std::string_view made) {
    const std::optional<BackupName> newest = ParseBackupName(made, fileName);
    if (!newest) return {};
    struct Found {
        BackupName order;
        const std::string* name;
    };
    std::vector<Found> backups;
    // One timed after the backup just made (a clock that ran ahead, a name
    // planted to look newest) would push every real one out.
    for (const std::string& name : names)
        if (const std::optional<BackupName> backup = ParseBackupName(name, fileName); backup && !Before(*newest, *backup))
            backups.push_back({*backup, &name});
    std::sort(backups.begin(), backups.end(), [](const Found& a, const Found& b) { return Before(a.order, b.order); });
    std::vector<std::string> beyond;
    for (size_t n = 0; n + kept < backups.size(); ++n)
        if (*backups[n].name != made) beyond.push_back(*backups[n].name);
    return beyond;
}

unsigned long NextBackupNumber(const std::vector<std::string>& names, std::string_view fileName, std::string_view stamp) {
    std::optional<unsigned long> highest;
    for (const std::string& name : names)
        if (const std::optional<BackupName> backup = ParseBackupName(name, fileName); backup && backup->stamp == stamp)
            highest = std::max(highest.value_or(0), backup->number);
    return highest ? *highest + 1 : 0;
}

std::string MakeBackup(const profile::ProfileCommit& commit) {
    const std::string stamp = CompactIsoTime(platform::GetSystemTime());
    const unsigned long first = NextBackupNumber(platform::FolderNames(AccountDir()), CurrentInstallation().FileName, stamp);
    for (unsigned long number = first;; ++number) {
        std::string backup = std::string(CurrentInstallation().FileName) + "." + stamp;
        if (number > 0) {
            backup += '-';
            backup += std::to_string(number);
        }
        backup += BackupEnd;
        try {
            if (commit.keepReplacedAs(backup)) return backup;
        } catch (const platform::Failure& failure) {
            throw platform::Failure(failure.number, "The backup " + AccountDir() + backup + " could not be made (" +
                                                        failure.description + "); the account file was not changed");
        }
        if (number >= first + MostAttempts)
            throw platform::Failure(platform::ERR_FILE_EXISTS, "The backup " + AccountDir() + backup +
                                                                   " could not be made (every name was taken); the "
                                                                   "account file was not changed");
    }
}

void PruneBackups(size_t kept, std::string_view made) {
    try {
        // Only the program's own files: a name another account planted is not its backup to count or remove.
        std::vector<std::string> own;
        for (std::string& name : platform::FolderNames(AccountDir()))
            if (ParseBackupName(name, CurrentInstallation().FileName) && platform::IsOwnFile(AccountDir() + name)) own.push_back(std::move(name));
        const std::vector<std::string> beyond = BackupsBeyond(own, CurrentInstallation().FileName, kept, made);
        for (const std::string& name : own) {
            try {
                if (std::find(beyond.begin(), beyond.end(), name) != beyond.end()) platform::Kill(AccountDir() + name);
                // Backups made before they were made private (or by a run stopped
                // between the replacement and that step) are narrowed now.
                else platform::MakePrivate(AccountDir() + name);
            } catch (const platform::Failure&) {
                // A backup that cannot be removed now is removed by a later change.
            }
        }
    } catch (const platform::Failure&) {
        // A folder that cannot be listed now is pruned by a later change.
    }
}

} // namespace accounts

#include "admin/backups.h"

#include "admin/account_file.h"
#include "admin/time_stamps.h"
#include "cgi/text.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/kept_files.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace admin {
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

} // namespace

std::vector<std::string> BackupsBeyond(const std::vector<std::string>& names, std::string_view fileName, size_t kept) {
    struct Found {
        BackupName order;
        const std::string* name;
    };
    std::vector<Found> backups;
    for (const std::string& name : names)
        if (const std::optional<BackupName> backup = ParseBackupName(name, fileName)) backups.push_back({*backup, &name});
    std::sort(backups.begin(), backups.end(), [](const Found& a, const Found& b) {
        return a.order.stamp != b.order.stamp ? a.order.stamp < b.order.stamp : a.order.number < b.order.number;
    });
    std::vector<std::string> beyond;
    for (size_t n = 0; n + kept < backups.size(); ++n) beyond.push_back(*backups[n].name);
    return beyond;
}

unsigned long NextBackupNumber(const std::vector<std::string>& names, std::string_view fileName, std::string_view stamp) {
    std::optional<unsigned long> highest;
    for (const std::string& name : names)
        if (const std::optional<BackupName> backup = ParseBackupName(name, fileName); backup && backup->stamp == stamp)
            highest = std::max(highest.value_or(0), backup->number);
    return highest ? *highest + 1 : 0;
}

std::string MakeBackup() {
    const std::string file = AccountFile();
    const std::string stamp = CompactIsoTime(platform::GetSystemTime());
    std::string backup;
    const unsigned long first = NextBackupNumber(platform::FolderNames(AccountDir), AccountFileName, stamp);
    for (unsigned long number = first;; ++number) {
        backup = file + "." + stamp;
        if (number > 0) {
            backup += '-';
            backup += std::to_string(number);
        }
        backup += BackupEnd;
        try {
            platform::LinkOrCopy(file, backup);
            break;
        } catch (const platform::Failure& failure) {
            if (failure.number == platform::ERR_FILE_EXISTS && number < first + MostAttempts) continue;
            throw platform::Failure(failure.number, "The backup " + backup + " could not be made (" +
                                                        failure.description + "); the account file was not changed");
        }
    }
    return backup;
}

void PruneBackups(size_t kept) {
    try {
        const std::vector<std::string> names = platform::FolderNames(AccountDir);
        for (const std::string& old : BackupsBeyond(names, AccountFileName, kept))
            platform::Kill(AccountDir + old);
    } catch (const platform::Failure&) {
        // A backup that cannot be removed now is removed by a later change.
    }
}

} // namespace admin

#include "accounts/restore.h"

#include "accounts/account.h"
#include "accounts/account_file.h"
#include "accounts/backups.h"
#include "accounts/installation.h"
#include "accounts/time_stamps.h"
#include "accounts/version.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/file_versions.h"
#include "platform/kept_files.h"
#include "profile/bytes.h"
#include "profile/document.h"
#include "profile/encoding.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace accounts {
namespace {

// The accounts of a whole file's bytes, each at its first section, by name folded.
std::map<std::string, Account> AccountsOf(const profile::Document& document) {
    std::map<std::string, Account> found;
    for (const profile::Section& section : document.Sections()) {
        if (!IsAccountSection(section.name) || AccountNameOf(section.name).empty()) continue;
        if (document.FindSection(section.name) != &section) continue; // a later section of a name read before
        std::string folded(AccountNameOf(section.name));
        for (char& c : folded) c = platform::LowerAscii(c);
        found.emplace(std::move(folded), AccountOfSection(section.name, profile::SectionText(document, section)));
    }
    return found;
}

std::vector<std::string> HeldKeys(const Account& account) {
    std::vector<std::string> keys;
    for (size_t k = 0; k < AccountKeys.size(); ++k)
        if (!account.Values[k].empty()) keys.emplace_back(AccountKeys[k].Name);
    return keys;
}

// The differences from the file's accounts (`now`) to the backup's, in the backup's order and then the file's.
std::vector<AccountDifference> Differences(const profile::Document* now, const profile::Document& backup) {
    const std::map<std::string, Account> current = now ? AccountsOf(*now) : std::map<std::string, Account>();
    const std::map<std::string, Account> restored = AccountsOf(backup);
    std::vector<AccountDifference> differences;
    for (const auto& [folded, account] : restored) {
        const auto found = current.find(folded);
        if (found == current.end()) {
            differences.push_back({AccountDifference::Kind::Added, account.Name, HeldKeys(account)});
            continue;
        }
        std::vector<std::string> keys;
        for (size_t k = 0; k < AccountKeys.size(); ++k)
            if (account.Values[k] != found->second.Values[k]) keys.emplace_back(AccountKeys[k].Name);
        if (!keys.empty() || account.Version != found->second.Version)
            differences.push_back({AccountDifference::Kind::Changed, account.Name, std::move(keys)});
    }
    for (const auto& [folded, account] : current)
        if (!restored.contains(folded)) differences.push_back({AccountDifference::Kind::Removed, account.Name, HeldKeys(account)});
    return differences;
}

// The bytes of the backup `name`, checked to be one of the account file's.
std::string BackupBytes(std::string_view name) {
    if (name.find_first_of("\\/:") != std::string_view::npos || !IsBackupName(name)) platform::Raise(platform::ERR_BAD_FILE_NAME);
    std::optional<profile::FileVersion> file =
        profile::FileVersion::Open(platform::file_versions::Locate(AccountDir() + std::string(name)));
    if (!file) platform::Raise(platform::ERR_FILE_NOT_FOUND);
    return profile::Readable(file->ReadWhole());
}

std::unique_ptr<profile::Document> CurrentDocument() {
    std::optional<profile::FileVersion> file = profile::FileVersion::Open(platform::file_versions::Locate(AccountFile()));
    if (!file) return nullptr;
    return std::make_unique<profile::Document>(profile::Readable(file->ReadWhole()));
}

// The change that writes the backup `name` (its `bytes`) back: one line
// "restore" for each account it adds, removes or changes.
ContentChange RestoreChange(std::string_view name, const std::string& bytes, const std::vector<AccountDifference>& differences) {
    ContentChange change{bytes, {}};
    for (const AccountDifference& difference : differences)
        change.Changes.push_back({"restore", difference.Account, difference.Keys, {}});
    // Bytes that differ in no account (a comment, the order of lines)
    // are a change all the same: its line names the backup.
    if (change.Changes.empty()) change.Changes.push_back({"restore", std::string(name), {}, {}});
    return change;
}

} // namespace

std::vector<BackupFile> ListBackups() {
    std::vector<BackupFile> backups;
    for (const std::string& name : platform::FolderNames(AccountDir())) {
        const std::optional<std::string> time = BackupTime(name);
        if (!time) continue;
        const int32_t size = platform::FileLen(AccountDir() + name);
        backups.push_back({name, *time, static_cast<uint64_t>(size)});
    }
    std::sort(backups.begin(), backups.end(), [](const BackupFile& a, const BackupFile& b) { return BackupBefore(b.Name, a.Name); });
    return backups;
}

std::vector<AccountDifference> RestoreDifferences(std::string_view name) {
    const profile::Document backup(BackupBytes(name));
    const std::unique_ptr<profile::Document> now = CurrentDocument();
    return Differences(now.get(), backup);
}

std::optional<std::vector<AccountDifference>> RestoreBackup(std::string_view name) {
    std::string bytes = BackupBytes(name);
    const profile::Document backup(bytes);
    std::vector<AccountDifference> differences;
    const std::vector<AccountChange> recorded = CommitContentChange([&](const profile::Document* current) -> std::optional<ContentChange> {
        differences = Differences(current, backup);
        return RestoreChange(name, bytes, differences);
    });
    if (recorded.empty()) return std::nullopt;
    return differences;
}

RestorePreview PreviewRestore(std::string_view name) {
    const std::string bytes = BackupBytes(name);
    const profile::Document backup(bytes);
    RestorePreview preview;
    std::optional<profile::FileVersion> file = profile::FileVersion::Open(platform::file_versions::Locate(AccountFile()));
    if (!file) {
        preview.Differences = Differences(nullptr, backup);
        preview.FileVersion = AccountFileVersion("");
        return preview;
    }
    std::string stored = file->ReadWhole();
    // The version of the bytes as stored, as the commit under the lock takes it.
    preview.FileVersion = AccountFileVersion(stored);
    preview.SameBytes = stored == bytes;
    const profile::Document now(profile::Readable(std::move(stored)));
    preview.Differences = Differences(&now, backup);
    return preview;
}

RestoreOutcome RestoreBackupAtVersion(std::string_view name, std::string_view onlyAtVersion) {
    const std::string bytes = BackupBytes(name);
    const profile::Document backup(bytes);
    RestoreOutcome outcome;
    const std::vector<AccountChange> recorded = CommitContentChange([&](const profile::Document* current) -> std::optional<ContentChange> {
        const std::string_view stored = current != nullptr ? std::string_view(current->Bytes()) : std::string_view();
        outcome.FileChanged = AccountFileVersion(stored) != onlyAtVersion;
        if (outcome.FileChanged) return std::nullopt;
        outcome.Differences = Differences(current, backup);
        return RestoreChange(name, bytes, outcome.Differences);
    });
    outcome.Written = !recorded.empty();
    if (!outcome.Written) outcome.Differences.clear();
    return outcome;
}

const BackupFile* BackupBeforeLine(const std::vector<BackupFile>& backups, std::string_view lineTime) {
    const std::optional<std::chrono::sys_seconds> line = ParseIsoTime(lineTime);
    if (!line) return nullptr;
    for (const BackupFile& backup : backups) {
        const std::optional<std::chrono::sys_seconds> made = ParseIsoTime(backup.Time);
        if (!made || *made > *line) continue;
        // Newest first: the first one not after the line is the newest such.
        return *line - *made <= std::chrono::seconds(BackupLagLimitSeconds) ? &backup : nullptr;
    }
    return nullptr;
}

} // namespace accounts

// The audit log, c:\morvanewww\audit.log: one line for every change of the
// account file, appended and made durable under the account file's lock
// before the file is replaced. Fields are separated by a TAB, the line ends in
// CR LF:
//   time (UTC, ISO 8601: 2026-12-13T10:29:09Z)  REMOTE_USER  REMOTE_ADDR
//   action (add, edit, delete; add-failed, edit-failed, delete-failed when
//   the file could not be replaced after the line was written)
//   account name  changed keys (comma-separated)
// In every field a backslash is written "\\", a TAB "\t", a CR "\r", a LF
// "\n" and any other control character "\xHH", so that no value can make a
// line or field of its own. Passwords never appear: "Password" is only ever
// named as a changed key.
//
// The log is rotated when a change finds it at RotationSize or more:
// audit.log becomes audit.log.1, audit.log.1 becomes audit.log.2, and so on
// up to audit.log.5; the fifth older file is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

inline constexpr std::string_view AuditLogFile = "c:\\morvanewww\\audit.log";
inline constexpr int32_t AuditRotationSize = 10 * 1024 * 1024;
inline constexpr int AuditFilesKept = 5;

struct AuditEntry {
    std::string Time;
    std::string User;
    std::string Address;
    std::string Action;
    std::string Account;
    std::string ChangedKeys;
};

// The line for `entry`, escaped, with its CR LF.
std::string AuditLine(const AuditEntry& entry);

// The entry a line holds; false when the line is not one AuditLine writes.
bool ParseAuditLine(std::string_view line, AuditEntry& entry);

// Who makes the changes of this run, as the log names them: for a page the
// web server's REMOTE_USER and REMOTE_ADDR, for the command line the system
// account that runs it and "local". Set once by the program's entry.
struct Actor {
    std::string User;
    std::string Address;
};
void UseActor(Actor actor);
const Actor& CurrentActor();

// A change as its line names it.
struct ChangeRecord {
    std::string_view Action;
    std::string_view Account;
    std::span<const std::string> ChangedKeys;
};

// Rotates the log when it has grown to AuditRotationSize, then appends the
// lines of changes made now by the current actor, one a change, made durable
// together: all of them or none. Raises a Failure when they cannot be.
void RecordChanges(std::span<const ChangeRecord> changes);

// Appends the lines that say the changes RecordChanges recorded could not be
// made after all (the account file could not be replaced): each action with
// "-failed" after it ("edit-failed"), the same account and keys. As far as it
// can: a log that cannot be written now leaves the first lines alone.
void RecordFailedChanges(std::span<const ChangeRecord> changes);

// Calls `visit` with every entry of the log, newest first: audit.log from
// its end, then audit.log.1 and on to audit.log.5, until `visit` answers
// false. Lines that are not entries are passed over, and so is a last line
// without its line end (an append under way). Each file is read backwards in
// blocks: what is held at once is a block and the line being read, whatever
// the size of the log. Raises a Failure when a file there cannot be read.
void VisitAuditEntriesNewestFirst(const std::function<bool(const AuditEntry&)>& visit);

// The newest `count` entries, newest first, from audit.log and then its
// rotated files. Lines that are not entries are left out.
std::vector<AuditEntry> NewestAuditEntries(size_t count);

// Which entries a reading keeps; an empty field keeps every entry.
struct AuditFilter {
    std::string Account; // compared as the account file compares names: the blanks at the ends
                         // left out, the letters A to Z without regard to case
    std::string User;    // the web server's user, exactly
    std::string Action;  // exactly: "edit", "edit-failed", "restore"
};

bool Matches(const AuditFilter& filter, const AuditEntry& entry);

// An entry as a page of the history shows it.
struct AuditRow {
    AuditEntry Entry;
    // A newer "-failed" line of the same actor, action, account and keys
    // says that this change was not made (and left no backup).
    bool NotMade = false;
};

struct AuditPage {
    std::vector<AuditRow> Rows; // newest first
    bool More = false;          // older entries match the filter too
};

// The entries that match `filter`, newest first, past the first `skip` of
// them: at most `count`. Reads the log only as far as the page's last entry
// and one more.
AuditPage ReadAuditPage(const AuditFilter& filter, size_t skip, size_t count);

} // namespace accounts

#include "accounts/audit_log.h"

#include "accounts/time_stamps.h"

#include "platform/errors.h"
#include "platform/ascii.h"
#include "platform/file_system.h"
#include "platform/file_versions.h"
#include "platform/kept_files.h"
#include "profile/bytes.h"
#include "profile/grammar.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

namespace accounts {
namespace {

constexpr char FieldSeparator = '\t';
constexpr std::string_view FailedSuffix = "-failed";
constexpr size_t FieldCount = 6;

void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out += hex[byte >> 4];
                out += hex[byte & 15];
            } else {
                out += c;
            }
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The text of an escaped field; false for an escape AppendEscaped never writes.
bool Unescape(std::string_view field, std::string& out) {
    out.clear();
    for (size_t n = 0; n < field.size(); ++n) {
        const char c = field[n];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++n == field.size()) return false;
        switch (field[n]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 'x': {
            if (n + 2 >= field.size()) return false;
            const int high = HexDigit(field[n + 1]);
            const int low = HexDigit(field[n + 2]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            n += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

std::string RotatedFile(int number) { return std::string(AuditLogFile) + "." + std::to_string(number); }

bool FileThere(const std::string& path) { return !platform::Dir(path).empty(); }

void RotateWhenFull() {
    if (!FileThere(std::string(AuditLogFile)) || platform::FileLen(AuditLogFile) < AuditRotationSize) return;
    for (int number = AuditFilesKept - 1; number >= 1; --number)
        if (FileThere(RotatedFile(number))) platform::RenameReplacing(RotatedFile(number), RotatedFile(number + 1));
    platform::RenameReplacing(AuditLogFile, RotatedFile(1));
}

// The lines of one file of the log, last first, read backwards in blocks.
class LinesBackwards {
public:
    // Reads the file `path`; no lines when there is none.
    explicit LinesBackwards(const std::string& path)
        : file_(profile::FileVersion::Open(platform::file_versions::Locate(path))), position_(file_ ? file_->Size() : 0) {}

    // The line before the one given last, without its CR LF; false at the file's start.
    bool Next(std::string& line) {
        for (;;) {
            if (!pending_.empty()) {
                // pending_ ends with the LF of the line to give; the LF before ends the line before it.
                const size_t before = pending_.size() >= 2 ? pending_.rfind('\n', pending_.size() - 2) : std::string::npos;
                if (before != std::string::npos || position_ == 0) {
                    const size_t start = before == std::string::npos ? 0 : before + 1;
                    line.assign(pending_, start, pending_.size() - 1 - start);
                    if (line.ends_with('\r')) line.pop_back();
                    pending_.resize(start);
                    return true;
                }
                // A line longer than any entry is passed over, not held whole.
                if (pending_.size() > LongestLine) {
                    pending_.clear();
                    seekingLineEnd_ = true;
                }
            }
            if (position_ == 0) return false;
            ReadBlockBefore();
        }
    }

private:
    static constexpr size_t Block = 64 * 1024;
    static constexpr size_t LongestLine = 1024 * 1024;

    void ReadBlockBefore() {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(Block, position_));
        position_ -= size;
        std::string block(size, '\0');
        block.resize(file_->ReadAt(position_, block.data(), size));
        if (seekingLineEnd_) {
            // What follows the last LF is no whole line: the end of an append
            // under way, or the rest of a line too long to hold.
            const size_t end = block.rfind('\n');
            if (end == std::string::npos) return;
            block.resize(end + 1);
            seekingLineEnd_ = false;
        }
        pending_.insert(0, block);
    }

    std::optional<profile::FileVersion> file_;
    uint64_t position_; // pending_ starts there
    std::string pending_;
    bool seekingLineEnd_ = true;
};

// What tells a change's line from the line that says it failed, but the "-failed".
std::string ChangeKey(const AuditEntry& entry, std::string_view action) {
    std::string key;
    for (const std::string_view field : {std::string_view(entry.User), std::string_view(entry.Address), action,
                                         std::string_view(entry.Account), std::string_view(entry.ChangedKeys)}) {
        key += field;
        key += '\t';
    }
    return key;
}

} // namespace

std::string AuditLine(const AuditEntry& entry) {
    std::string line;
    const std::array<const std::string*, FieldCount> fields{&entry.Time,   &entry.User,    &entry.Address,
                                                            &entry.Action, &entry.Account, &entry.ChangedKeys};
    for (const std::string* field : fields) {
        if (field != fields.front()) line += FieldSeparator;
        AppendEscaped(line, *field);
    }
    line += "\r\n";
    return line;
}

bool ParseAuditLine(std::string_view line, AuditEntry& entry) {
    std::array<std::string*, FieldCount> fields{&entry.Time,   &entry.User,    &entry.Address,
                                                &entry.Action, &entry.Account, &entry.ChangedKeys};
    for (size_t n = 0; n < FieldCount; ++n) {
        const size_t end = line.find(FieldSeparator);
        // Five separators exactly: none missing, none more.
        if ((end == std::string_view::npos) != (n + 1 == FieldCount)) return false;
        if (!Unescape(line.substr(0, end), *fields[n])) return false;
        line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    }
    return true;
}

namespace {

Actor actor;

// The lines of changes made now by the current actor, `suffix` after each action.
std::string LinesOfNow(std::span<const ChangeRecord> changes, std::string_view suffix) {
    const std::string time = IsoTime(platform::GetSystemTime());
    std::string lines;
    for (const ChangeRecord& change : changes) {
        AuditEntry entry;
        entry.Time = time;
        entry.User = actor.User;
        entry.Address = actor.Address;
        entry.Action = std::string(change.Action) + std::string(suffix);
        entry.Account = change.Account;
        for (const std::string& key : change.ChangedKeys) {
            if (!entry.ChangedKeys.empty()) entry.ChangedKeys += ',';
            entry.ChangedKeys += key;
        }
        lines += AuditLine(entry);
    }
    return lines;
}

// One durable append for all the lines of a commit: an import records tens of
// thousands, and a wait for the disk each would cost more than the commit.
void Append(const std::string& lines) {
    RotateWhenFull();
    platform::AppendDurably(AuditLogFile, lines);
}

} // namespace

void UseActor(Actor who) { actor = std::move(who); }

const Actor& CurrentActor() { return actor; }

void RecordChanges(std::span<const ChangeRecord> changes) {
    if (changes.empty()) return;
    try {
        Append(LinesOfNow(changes, ""));
    } catch (const platform::Failure& failure) {
        throw platform::Failure(failure.number, "The audit log c:\\morvanewww\\audit.log could not be written (" +
                                                    failure.description + "); the account file was not changed");
    }
}

void RecordFailedChanges(std::span<const ChangeRecord> changes) {
    if (changes.empty()) return;
    try {
        Append(LinesOfNow(changes, FailedSuffix));
    } catch (const platform::Failure&) {
        // The failure of the change itself is what the page reports.
    }
}

void VisitAuditEntriesNewestFirst(const std::function<bool(const AuditEntry&)>& visit) {
    std::string line;
    AuditEntry entry;
    for (int number = 0; number <= AuditFilesKept; ++number) {
        LinesBackwards lines(number == 0 ? std::string(AuditLogFile) : RotatedFile(number));
        while (lines.Next(line))
            if (ParseAuditLine(line, entry) && !visit(entry)) return;
    }
}

std::vector<AuditEntry> NewestAuditEntries(size_t count) {
    std::vector<AuditEntry> entries;
    if (count == 0) return entries;
    VisitAuditEntriesNewestFirst([&](const AuditEntry& entry) {
        entries.push_back(entry);
        return entries.size() < count;
    });
    return entries;
}

bool Matches(const AuditFilter& filter, const AuditEntry& entry) {
    if (!filter.Action.empty() && entry.Action != filter.Action) return false;
    if (!filter.User.empty() && entry.User != filter.User) return false;
    const std::string_view account = profile::StripBlanks(filter.Account);
    return account.empty() || platform::EqualsIgnoringCase(profile::StripBlanks(entry.Account), account);
}

AuditPage ReadAuditPage(const AuditFilter& filter, size_t skip, size_t count) {
    AuditPage page;
    // The "-failed" lines read so far whose change's own line is still to
    // come (it is older), by what the two lines share. As many as the log
    // holds at most, but no more than that: beyond, an older change is shown
    // without the word that it failed.
    constexpr size_t MostFailuresPending = 100000;
    std::unordered_multiset<std::string> failures;
    size_t matched = 0;
    VisitAuditEntriesNewestFirst([&](const AuditEntry& entry) {
        bool notMade = false;
        if (entry.Action.ends_with(FailedSuffix)) {
            if (failures.size() < MostFailuresPending)
                failures.insert(ChangeKey(entry, std::string_view(entry.Action).substr(0, entry.Action.size() - FailedSuffix.size())));
        } else if (!failures.empty()) {
            if (const auto failure = failures.find(ChangeKey(entry, entry.Action)); failure != failures.end()) {
                failures.erase(failure);
                notMade = true;
            }
        }
        if (!Matches(filter, entry)) return true;
        if (matched++ < skip) return true;
        if (page.Rows.size() == count) {
            page.More = true;
            return false;
        }
        page.Rows.push_back({entry, notMade});
        return true;
    });
    return page;
}

} // namespace accounts

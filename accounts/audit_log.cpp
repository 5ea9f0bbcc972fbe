#include "accounts/audit_log.h"

#include "accounts/time_stamps.h"

#include "platform/errors.h"
#include "platform/file_slots.h"
#include "platform/file_system.h"
#include "platform/kept_files.h"

#include <algorithm>
#include <array>
#include <deque>

namespace accounts {
namespace {

constexpr char FieldSeparator = '\t';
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

// The last `count` lines of a file, oldest first; none when there is no file.
std::deque<std::string> LastLines(const std::string& path, size_t count) {
    std::deque<std::string> lines;
    if (count == 0 || !FileThere(path)) return lines;
    const int16_t slot = platform::FreeFile();
    platform::OpenForInput(slot, path);
    std::string line;
    try {
        while (platform::LineInput(slot, line)) {
            if (lines.size() == count) lines.pop_front();
            lines.push_back(line);
        }
    } catch (...) {
        platform::CloseSlot(slot);
        throw;
    }
    platform::CloseSlot(slot);
    return lines;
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
        Append(LinesOfNow(changes, "-failed"));
    } catch (const platform::Failure&) {
        // The failure of the change itself is what the page reports.
    }
}

std::vector<AuditEntry> NewestAuditEntries(size_t count) {
    std::vector<AuditEntry> entries;
    for (int number = 0; number <= AuditFilesKept && entries.size() < count; ++number) {
        const std::string path = number == 0 ? std::string(AuditLogFile) : RotatedFile(number);
        std::deque<std::string> lines = LastLines(path, count - entries.size());
        // A file's lines may not all be entries; what is left over is looked for in the older files.
        for (auto line = lines.rbegin(); line != lines.rend() && entries.size() < count; ++line) {
            AuditEntry entry;
            if (ParseAuditLine(*line, entry)) entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace accounts

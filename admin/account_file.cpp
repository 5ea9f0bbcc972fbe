#include "admin/account_file.h"

#include "cgi/text.h"
#include "platform/errors.h"
#include "platform/file_slots.h"
#include "platform/profile.h"
#include "platform/profile_encoding.h"

#include <algorithm>
#include <limits>

namespace admin {
namespace {

// Values are read whole: a value cut here would be cut in the file by the
// next save of an unchanged form.
constexpr int32_t ProfileBufferSize = std::numeric_limits<int32_t>::max();
constexpr std::string_view SectionPrefix = "USER=";
constexpr std::string_view HeaderStart = "[USER=";

constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Reads every line of the account file in the next free slot; the slot is
// closed again however the reading ends. The lines are those the profile
// functions read: after a UTF-8 byte-order mark, or, for a file saved as
// UTF-16LE, its converted text's.
template <class Visit>
void ForEachAccountFileLine(Visit&& visit) {
    const int16_t slot = platform::FreeFile();
    platform::OpenForInput(slot, AccountFile());
    struct Closer {
        int16_t slot;
        ~Closer() {
            try {
                platform::CloseSlot(slot);
            } catch (const platform::Failure&) {
                // Closing a file that was only read loses nothing.
            }
        }
    } closer{slot};
    std::string line;
    if (!platform::LineInput(slot, line)) return;
    if (platform::profile_encoding::IsUtf16Le(line)) {
        for (const std::string& converted : platform::profile_encoding::Utf16FileLines(AccountFile()))
            if (!visit(converted)) return;
        return;
    }
    if (line.starts_with(Utf8ByteOrderMark)) line.erase(0, Utf8ByteOrderMark.size());
    do {
        if (!visit(line)) return;
    } while (platform::LineInput(slot, line));
}

} // namespace

std::string AccountDir;

void LoadAccountDir() {
    std::string location = ReadProfileValue(ConfigurationSection, LocationKey, ConfigurationFile);
    if (location.empty() || location.back() != '\\') location += '\\';
    AccountDir = std::move(location);
}

std::string AccountFile() { return AccountDir + std::string(AccountFileName); }

std::string AccountSection(std::string_view name) { return std::string(SectionPrefix) + std::string(name); }

bool IsAccountSection(std::string_view sectionName) {
    return sectionName.size() >= SectionPrefix.size() &&
           cgi::EqualsIgnoringCase(sectionName.substr(0, SectionPrefix.size()), SectionPrefix);
}

std::string_view AccountNameOf(std::string_view sectionName) {
    return sectionName.substr(std::min(sectionName.size(), SectionPrefix.size()));
}

std::string ReadProfileValue(std::string_view section, std::string_view key, std::string_view file) {
    return platform::GetPrivateProfileStringA(section, key, "", ProfileBufferSize, file);
}

void ListAccounts(const std::function<void(std::string_view)>& visit) {
    ForEachAccountFileLine([&](const std::string& line) {
        if (!line.starts_with(HeaderStart)) return true;
        // Trim, drop "[USER=", then drop the last character, whatever it is.
        std::string_view name = cgi::TrimBlanks(line);
        name.remove_prefix(HeaderStart.size());
        if (name.empty()) platform::Raise(platform::ERR_INVALID_ARGUMENT);
        name.remove_suffix(1);
        visit(name);
        return true;
    });
}

bool AccountExists(std::string_view name) {
    const std::string wanted = std::string(HeaderStart) + std::string(cgi::TrimBlanks(name)) + "]";
    bool found = false;
    // Reading stops at the first match: what follows cannot change the answer.
    ForEachAccountFileLine([&](const std::string& line) {
        if (line == wanted) found = true;
        return !found;
    });
    return found;
}

} // namespace admin

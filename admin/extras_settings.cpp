#include "admin/extras_settings.h"

#include "admin/account_file.h"
#include "cgi/text.h"

#include <charconv>

namespace admin {

ExtrasSettings Extras;

void LoadExtrasSettings() {
    ExtrasSettings settings;
    settings.On = cgi::EqualsIgnoringCase(ReadProfileValue(ConfigurationSection, ExtrasKey, ConfigurationFile), "YES");
    const std::string backups = ReadProfileValue(ConfigurationSection, BackupsKey, ConfigurationFile);
    size_t kept = 0;
    const char* end = backups.data() + backups.size();
    const auto [stop, error] = std::from_chars(backups.data(), end, kept);
    if (!backups.empty() && backups.size() <= 5 && error == std::errc() && stop == end) settings.BackupsKept = kept;
    Extras = settings;
}

} // namespace admin

#include "accounts/installation.h"

#include "accounts/account_file.h"
#include "platform/ascii.h"

#include <charconv>

namespace accounts {
namespace {

Installation current;

} // namespace

Installation ReadInstallation(std::string_view configuration) {
    Installation installation;
    std::string location = ReadProfileValue(ConfigurationSection, LocationKey, configuration);
    if (location.empty() || location.back() != '\\') location += '\\';
    installation.AccountDir = std::move(location);
    installation.Extras =
        platform::EqualsIgnoringCase(ReadProfileValue(ConfigurationSection, ExtrasKey, configuration), "YES");
    const std::string backups = ReadProfileValue(ConfigurationSection, BackupsKey, configuration);
    size_t kept = 0;
    const char* end = backups.data() + backups.size();
    const auto [stop, error] = std::from_chars(backups.data(), end, kept);
    if (!backups.empty() && backups.size() <= 5 && error == std::errc() && stop == end) installation.BackupsKept = kept;
    return installation;
}

const Installation& CurrentInstallation() { return current; }

void UseInstallation(Installation installation) { current = std::move(installation); }

} // namespace accounts

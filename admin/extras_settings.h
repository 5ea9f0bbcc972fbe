// The switch that turns on the administrators' extras (delete, find, history,
// backups, safe concurrent editing) and their settings, read from the
// configuration file with the Location:
//   [Morvane]
//   Extras=YES     the extras; any other value, or none, leaves the program as it was
//   Backups=20     how many backups of the account file are kept (0: none made)
#pragma once

#include <cstddef>
#include <string_view>

namespace admin {

inline constexpr std::string_view ExtrasKey = "Extras";
inline constexpr std::string_view BackupsKey = "Backups";
inline constexpr size_t DefaultBackupsKept = 20;

struct ExtrasSettings {
    bool On = false;
    size_t BackupsKept = DefaultBackupsKept;
};

// The settings of the run, loaded by CGI_Main.
extern ExtrasSettings Extras;

// Reads Extras and Backups from the configuration file. Extras is on when its
// value is YES in any case of letters. Backups is a decimal number of at most
// five digits; anything else (an empty or missing key included) keeps the default.
void LoadExtrasSettings();

} // namespace admin

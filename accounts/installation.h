// The installation the accounts are administered in: where the FTP server's
// account file is, and the settings of the extras, as the configuration file
// names them:
//   c:\morvanewww\morvaneWWW.ini
//   [Morvane]
//   Location=D:\ftp   the FTP server's folder, which holds morvane.ini
//   Extras=YES        the extras; any other value, or none, leaves the pages as they were
//   Backups=20        how many backups of the account file are kept (0: none made)
// Each program loads it once, at its start; everything else reads it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace accounts {

inline constexpr std::string_view ConfigurationFile = "c:\\morvanewww\\morvaneWWW.ini";
inline constexpr std::string_view ConfigurationSection = "Morvane";
inline constexpr std::string_view LocationKey = "Location";
inline constexpr std::string_view ExtrasKey = "Extras";
inline constexpr std::string_view BackupsKey = "Backups";
inline constexpr std::string_view AccountFileName = "morvane.ini";
inline constexpr size_t DefaultBackupsKept = 20;

struct Installation {
    std::string AccountDir = "\\";                      // the FTP server's folder, always ending in a backslash
    std::string FileName = std::string(AccountFileName); // the account file's name in it (a command line may name another)
    bool Extras = false;
    size_t BackupsKept = DefaultBackupsKept;

    std::string AccountFile() const { return AccountDir + FileName; }
};

// The installation the configuration file `configuration` names. Location
// missing or empty gives a lone backslash (the account file is then looked
// for at the root of the current drive); Extras is on when its value is YES
// in any case of letters; Backups is a decimal number of at most five digits,
// anything else keeping the default. A missing file gives every default.
Installation ReadInstallation(std::string_view configuration = ConfigurationFile);

// The installation of this run, as the program's entry set it.
const Installation& CurrentInstallation();
void UseInstallation(Installation installation);

// The current installation's folder and account file.
inline const std::string& AccountDir() { return CurrentInstallation().AccountDir; }
inline std::string AccountFile() { return CurrentInstallation().AccountFile(); }

} // namespace accounts

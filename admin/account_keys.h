// The keys of an account in the FTP server's account file, in the order the
// pages show them and the update reads them, with the value the edit form
// shows when the account has the key empty or missing.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace admin {

struct AccountKey {
    std::string_view Name;
    std::string_view EditDefault; // "" when the key has no default
};

inline constexpr std::array<AccountKey, 26> AccountKeys{{
    {"Password", ""}, // never shown: the edit form always offers it empty
    {"Enable", "YES"},
    {"Group", ""},
    {"HomeDir", ""},
    {"LoginMesFile", ""},
    {"HideHidden", "NO"},
    {"RelPaths", "NO"},
    {"AlwaysAllowLogin", "NO"},
    {"OneLoginPerIP", "NO"},
    {"RatiosEnable", "NO"},
    {"Ratios", ""},
    {"RatioUp", ""},
    {"RatioDown", ""},
    {"RatiosCredit", ""},
    {"QuotaEnable", "NO"},
    {"QuotaMaxCurrent", ""},
    {"Access1", ""},
    {"Access2", ""},
    {"Access3", ""},
    {"Access4", ""},
    {"Access5", ""},
    {"Access6", ""},
    {"Access7", ""},
    {"Access8", ""},
    {"Access9", ""},
    {"Access10", ""},
}};

inline constexpr size_t PasswordKey = 0;
inline constexpr size_t EnableKey = 1;

// The form field that carries the account name.
inline constexpr std::string_view UserNameField = "UserName";

// The longest account name and the longest value an update writes. The FTP
// server's names are short; a value holds a path or a list of rights. A
// longer one is refused, so that no request grows the file without bound.
inline constexpr size_t LongestAccountName = 255;
inline constexpr size_t LongestValue = 4096;

} // namespace admin

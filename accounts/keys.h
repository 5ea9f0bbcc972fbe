// The keys of an account in the FTP server's account file, in the order the
// pages show them and the update reads them, with the value the edit form
// shows when the account has the key empty or missing.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace accounts {

struct AccountKey {
    std::string_view Name;
    std::string_view EditDefault; // "" when the key has no default
    std::string_view Help;        // what the key means to the FTP server, for the forms
};

inline constexpr std::array<AccountKey, 26> AccountKeys{{
    // never shown: the edit form always offers it empty
    {"Password", "", "Stored only as the hash the password program makes of it."},
    {"Enable", "YES", "YES lets the account log in; NO locks it out without deleting it."},
    {"Group", "", "The group the account belongs to."},
    {"HomeDir", "", "The folder the user starts in after logging in, for example D:\\ftp\\name."},
    {"LoginMesFile", "", "A text file whose content is shown to the user after logging in."},
    {"HideHidden", "NO", "YES leaves hidden files out of the user's folder listings."},
    {"RelPaths", "NO", "YES shows the user paths relative to the home folder."},
    {"AlwaysAllowLogin", "NO", "YES lets the account log in even when the server is full."},
    {"OneLoginPerIP", "NO", "YES allows only one session at a time from each address."},
    {"RatiosEnable", "NO", "YES holds the account to the upload/download ratio below."},
    {"Ratios", "", "How the ratio is counted, as the FTP server reads it."},
    {"RatioUp", "", "The upload side of the ratio."},
    {"RatioDown", "", "The download side of the ratio."},
    {"RatiosCredit", "", "The credit the account starts with under the ratio."},
    {"QuotaEnable", "NO", "YES limits the space the account may use to the quota below."},
    {"QuotaMaxCurrent", "", "The most space the account may use."},
    {"Access1", "", "A folder and the rights on it, for example D:\\ftp\\pub,RL."},
    {"Access2", "", "Another folder and its rights."},
    {"Access3", "", "Another folder and its rights."},
    {"Access4", "", "Another folder and its rights."},
    {"Access5", "", "Another folder and its rights."},
    {"Access6", "", "Another folder and its rights."},
    {"Access7", "", "Another folder and its rights."},
    {"Access8", "", "Another folder and its rights."},
    {"Access9", "", "Another folder and its rights."},
    {"Access10", "", "Another folder and its rights."},
}};

// A key whose values are YES or NO (its default is one of them).
constexpr bool IsYesNoKey(const AccountKey& key) { return key.EditDefault == "YES" || key.EditDefault == "NO"; }

inline constexpr size_t PasswordKey = 0;
inline constexpr size_t EnableKey = 1;

// The order in which an update writes the keys: Enable first, Password next,
// then the others in table order.
inline constexpr std::array<size_t, AccountKeys.size()> KeyWriteOrder = [] {
    std::array<size_t, AccountKeys.size()> order{};
    order[0] = EnableKey;
    order[1] = PasswordKey;
    for (size_t k = 2; k < order.size(); ++k) order[k] = k;
    return order;
}();

// The longest account name and the longest value an update writes. The FTP
// server's names are short; a value holds a path or a list of rights. A
// longer one is refused, so that no request grows the file without bound.
inline constexpr size_t LongestAccountName = 255;
inline constexpr size_t LongestValue = 4096;

} // namespace accounts

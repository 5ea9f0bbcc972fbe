// The checks every submitted account passes before anything is written: a
// name and values that keep the account file's structure, within the limits
// that keep the file from growing without bound, and a password libcrypt can hash.
#pragma once

#include "accounts/keys.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

// The 27 values of a submitted account: its name (without the blanks at its
// ends) and one value per key of AccountKeys.
struct AccountRecord {
    std::string UserName;
    std::array<std::string, AccountKeys.size()> Values;
};

enum class MistakeKind {
    NameEmpty,        // empty, or only blanks
    NameBadCharacter, // holds "]", a line break or a NUL character
    NameControlCharacter, // holds another control character (0x01-0x1F, 0x7F): no link to it
                          // can be followed (web servers refuse them in a query string)
    NameNoBreakSpace,     // begins or ends with a no-break space (0xA0), which the FTP
                          // server may take for a blank and strip
    NameTooLong,      // longer than LongestAccountName
    ValueBreaksLine,  // a value holds a line break or a NUL character
    ValueTooLong,     // a value is longer than LongestValue
    PasswordTooLong,  // longer than libcrypt hashes (platform::LongestPassword): the password
                      // program would refuse it, and only after the whole wait
};

struct InputMistake {
    MistakeKind kind;
    size_t key = 0; // the key of AccountKeys a value mistake is about
};

// libcrypt hashes no longer passphrase, so the password program would refuse
// it and the update would only fail after the whole wait.
extern const size_t LongestPassword;

bool HoldsLineBreakOrNul(std::string_view value);

// Every mistake of `record`, the name's first, then the values' in key order,
// the password's length last.
std::vector<InputMistake> FindInputMistakes(const AccountRecord& record);

} // namespace accounts

// The version of an account: a 64-bit FNV-1a hash of its section's bytes as
// read (header line to next header), in 16 lower-case hexadecimal digits.
// The edit form carries it; an update whose account no longer has that
// version was made from a form that shows something else, and is refused.
// It tells changes apart, nothing more: it is no protection against someone
// who can write the account file.
#pragma once

#include <string>
#include <string_view>

namespace accounts {

std::string AccountVersion(std::string_view sectionText);

// True when `text` has the shape of a version (16 hexadecimal digits, lower case).
bool IsAccountVersion(std::string_view text);

// The version of the whole account file: the same hash of all its bytes as
// stored. A missing file has the version of an empty one (an import into
// either writes the same). A preview of changes to many accounts carries it.
std::string AccountFileVersion(std::string_view fileBytes);

} // namespace accounts

// Password hashes in modular crypt form ("$id$..."), checked by libcrypt,
// the library the password program hashes with (on every system).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

// Whether `hash` is libcrypt's hash of `password`; nullopt when libcrypt
// cannot tell (a form it does not know, a setting it refuses).
std::optional<bool> HashMatches(std::string_view password, std::string_view hash);

// The longest password libcrypt hashes, in characters.
size_t LongestPassword();

} // namespace platform

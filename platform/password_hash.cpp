#include "platform/password_hash.h"

#include <crypt.h>

#include <memory>
#include <string>

namespace platform {

std::optional<bool> HashMatches(std::string_view password, std::string_view hash) {
    const auto work = std::make_unique<crypt_data>();
    const std::string clear(password);
    const std::string setting(hash);
    const char* made = ::crypt_rn(clear.c_str(), setting.c_str(), work.get(), static_cast<int>(sizeof(crypt_data)));
    if (made == nullptr) return std::nullopt;
    return setting == made;
}

size_t LongestPassword() { return CRYPT_MAX_PASSPHRASE_SIZE - 1; }

} // namespace platform

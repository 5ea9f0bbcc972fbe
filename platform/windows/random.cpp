#include "platform/random.h"

#include "platform/windows/win32.h"

#include <bcrypt.h>

#include <random>

namespace platform {

uint64_t RandomSeed() {
    uint64_t value = 0;
    if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0)
        return value;
    std::random_device source;
    return (static_cast<uint64_t>(source()) << 32) ^ source();
}

} // namespace platform

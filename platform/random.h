// Random bits from the system, for seeding what must not be guessed from
// outside (the hashing of form field names).
#pragma once

#include <cstdint>

namespace platform {

// 64 bits from the system's random source; never fails.
uint64_t RandomSeed();

} // namespace platform

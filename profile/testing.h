// Test hooks of the profile functions: a view of the parse cache. (The Linux
// store's injected failures are in platform/linux/profile_store_testing.h.)
#pragma once

#include <cstdint>

namespace profile::testing {

// How many times a profile file has been parsed in this process.
uint64_t ParseCount();

// Forgets every cached file.
void ForgetCache();

} // namespace profile::testing

// Test hooks of the profile functions: a view of the parse cache. (The Linux
// file versions' injected failures are in platform/linux/file_versions_testing.h.)
#pragma once

#include <cstdint>

namespace profile::testing {

// How many times a profile file has been parsed in this process.
uint64_t ParseCount();

// Forgets every cached file.
void ForgetCache();

} // namespace profile::testing

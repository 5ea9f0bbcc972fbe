#include "platform/random.h"

#include <unistd.h>

#include <random>

namespace platform {

uint64_t RandomSeed() {
    // getentropy is one system call; std::random_device first probes the
    // processor (cpuid, rdrand), which under a hypervisor costs a
    // request-sized 10 microseconds or more.
    uint64_t value = 0;
    if (::getentropy(&value, sizeof value) == 0) return value;
    std::random_device source;
    return (static_cast<uint64_t>(source()) << 32) ^ source();
}

} // namespace platform

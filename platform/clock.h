// The UTC clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

struct SystemTime {
    uint16_t year;
    uint16_t month;     // 1 to 12
    uint16_t dayOfWeek; // 0 = Sunday
    uint16_t day;       // 1 to 31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// The clock's fields for the instant `when` (UTC, no leap seconds).
SystemTime SystemTimeAt(std::chrono::sys_time<std::chrono::milliseconds> when);

// The fields of the present instant.
SystemTime GetSystemTime();

} // namespace platform

// The clock's instants as the system's time zone shows them.
#pragma once

#include "platform/clock.h"

#include <chrono>
#include <cstdint>

namespace platform {

struct LocalTime {
    SystemTime fields;          // the wall-clock time in the system's time zone
    int32_t minutesEastOfUtc;   // its offset from UTC at that instant (+60 for UTC+01:00)
};

// The wall-clock time of the instant `when` in the system's time zone, with
// the offset in force then (summer time included). On Linux the zone is the
// C library's: TZ, else /etc/localtime, else UTC; on Windows the system's
// time zone with its rules for that year. An instant the system cannot
// convert is given as UTC, offset 0.
LocalTime LocalTimeAt(std::chrono::sys_seconds when);

} // namespace platform

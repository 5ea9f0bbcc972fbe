#include "platform/local_time.h"

#include <time.h>

namespace platform {

LocalTime LocalTimeAt(std::chrono::sys_seconds when) {
    const time_t seconds = static_cast<time_t>(when.time_since_epoch().count());
    // localtime_r need not read TZ (POSIX leaves that to tzset); glibc's
    // tzset reads it again only when it changed.
    ::tzset();
    struct tm local {};
    if (::localtime_r(&seconds, &local) == nullptr) return {SystemTimeAt(when), 0};
    return {SystemTime{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                       static_cast<uint16_t>(local.tm_wday), static_cast<uint16_t>(local.tm_mday),
                       static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                       static_cast<uint16_t>(local.tm_sec), 0},
            static_cast<int32_t>(local.tm_gmtoff / 60)};
}

} // namespace platform

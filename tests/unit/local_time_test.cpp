// The local time of an instant as the C library's time zone gives it (TZ):
// the wall clock and the offset in force at that instant, summer time's
// switches included. Linux only: on Windows the zone is the system's.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::string Shown(const platform::LocalTime& local) {
    const platform::SystemTime& t = local.fields;
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u %d", unsigned{t.year}, unsigned{t.month},
                  unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second}, int{local.minutesEastOfUtc});
    return text;
}

TEST(LocalTime, IsTheZonesWallClockWithTheOffsetInForceThen) {
    using namespace std::chrono;
    const char* before = std::getenv("TZ");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    const struct {
        std::string zone;
        sys_seconds utc;
        std::string local;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", sys_days{2026y / 12 / 13} + 10h + 29min + 9s, "2026-12-13 11:29:09 60"},
        // Summer time begins at 01:00 UTC on the last Sunday of March.
        {"CET-1CEST,M3.5.0,M10.5.0/3", sys_days{2026y / 3 / 29} + 59min + 59s, "2026-03-29 01:59:59 60"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", sys_days{2026y / 3 / 29} + 1h, "2026-03-29 03:00:00 120"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", sys_days{2026y / 12 / 31} + 23h + 30min, "2027-01-01 00:30:00 60"},
        {"NST3:30NDT,M3.2.0,M11.1.0", sys_days{2026y / 12 / 13} + 10h + 29min + 9s, "2026-12-13 06:59:09 -210"},
        {"NST3:30NDT,M3.2.0,M11.1.0", sys_days{2026y / 7 / 1}, "2026-06-30 21:30:00 -150"},
        {"UTC0", sys_days{2026y / 12 / 13} + 10h, "2026-12-13 10:00:00 0"},
    };
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone.c_str(), 1);
        EXPECT_EQ(Shown(platform::LocalTimeAt(c.utc)), c.local) << c.zone;
    }
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
}

} // namespace

#include "platform/local_time.h"

#include "platform/windows/win32.h"

namespace platform {
namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME's start) and 1970-01-01.
constexpr int64_t UnixEpochInFileTime = 116444736000000000LL;
constexpr int64_t FileTimeTicksPerSecond = 10000000LL;
constexpr int64_t FileTimeTicksPerMinute = 60 * FileTimeTicksPerSecond;

bool FileTimeOf(const SYSTEMTIME& fields, int64_t& ticks) {
    FILETIME file;
    if (!::SystemTimeToFileTime(&fields, &file)) return false;
    ticks = static_cast<int64_t>((static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime);
    return true;
}

} // namespace

LocalTime LocalTimeAt(std::chrono::sys_seconds when) {
    const LocalTime utc{SystemTimeAt(when), 0};
    const int64_t ticks = when.time_since_epoch().count() * FileTimeTicksPerSecond + UnixEpochInFileTime;
    if (ticks < 0) return utc;
    FILETIME file;
    file.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
    file.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    SYSTEMTIME universal;
    if (!::FileTimeToSystemTime(&file, &universal)) return utc;
    // The zone's rules for the year of the instant, not this year's alone:
    // an old line keeps the offset that was in force when it was written.
    // (GetTimeZoneInformationForYear and the plain conversion rather than
    // SystemTimeToTzSpecificLocalTimeEx, which Wine does not have.)
    DYNAMIC_TIME_ZONE_INFORMATION zone;
    if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return utc;
    TIME_ZONE_INFORMATION rules;
    if (!::GetTimeZoneInformationForYear(universal.wYear, &zone, &rules)) return utc;
    SYSTEMTIME local;
    if (!::SystemTimeToTzSpecificLocalTime(&rules, &universal, &local)) return utc;
    int64_t localTicks = 0;
    if (!FileTimeOf(local, localTicks)) return utc;
    return {SystemTime{local.wYear, local.wMonth, local.wDayOfWeek, local.wDay, local.wHour, local.wMinute, local.wSecond, 0},
            static_cast<int32_t>((localTicks - ticks) / FileTimeTicksPerMinute)};
}

} // namespace platform

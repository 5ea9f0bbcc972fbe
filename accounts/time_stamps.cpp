#include "accounts/time_stamps.h"

#include "platform/local_time.h"

#include <cstdlib>

namespace accounts {
namespace {

// `value` in at least `width` decimal digits.
std::string Digits(unsigned value, size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

std::string Stamp(const platform::SystemTime& time, std::string_view dateSeparator, std::string_view timeSeparator) {
    return Digits(time.year, 4) + std::string(dateSeparator) + Digits(time.month, 2) + std::string(dateSeparator) +
           Digits(time.day, 2) + "T" + Digits(time.hour, 2) + std::string(timeSeparator) + Digits(time.minute, 2) +
           std::string(timeSeparator) + Digits(time.second, 2) + "Z";
}

// The number the decimal digits text[at, at + width) make; -1 when one is no digit.
int Number(std::string_view text, size_t at, size_t width) {
    int value = 0;
    for (size_t n = at; n < at + width; ++n) {
        if (text[n] < '0' || text[n] > '9') return -1;
        value = value * 10 + (text[n] - '0');
    }
    return value;
}

} // namespace

std::optional<std::chrono::sys_seconds> ParseIsoTime(std::string_view text) {
    using namespace std::chrono;
    // yyyy-mm-ddThh:mm:ssZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text[19] != 'Z')
        return std::nullopt;
    const int y = Number(text, 0, 4), mo = Number(text, 5, 2), d = Number(text, 8, 2);
    const int h = Number(text, 11, 2), mi = Number(text, 14, 2), s = Number(text, 17, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s};
}

std::string LocalTimeText(std::string_view isoTime) {
    const std::optional<std::chrono::sys_seconds> when = ParseIsoTime(isoTime);
    if (!when) return std::string(isoTime);
    const platform::LocalTime local = platform::LocalTimeAt(*when);
    const platform::SystemTime& t = local.fields;
    const int32_t offset = std::abs(local.minutesEastOfUtc);
    // Appended piece by piece (g++ 12 misreads the concatenation of
    // temporaries in release builds).
    std::string text = Digits(t.year, 4);
    text += '-';
    text += Digits(t.month, 2);
    text += '-';
    text += Digits(t.day, 2);
    text += ' ';
    text += Digits(t.hour, 2);
    text += ':';
    text += Digits(t.minute, 2);
    text += ':';
    text += Digits(t.second, 2);
    text += local.minutesEastOfUtc < 0 ? " -" : " +";
    text += Digits(static_cast<unsigned>(offset / 60), 2);
    text += ':';
    text += Digits(static_cast<unsigned>(offset % 60), 2);
    return text;
}

std::string IsoTime(const platform::SystemTime& time) { return Stamp(time, "-", ":"); }

std::string CompactIsoTime(const platform::SystemTime& time) { return Stamp(time, "", ""); }

} // namespace accounts

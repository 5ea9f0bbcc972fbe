#include "accounts/time_stamps.h"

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

} // namespace

std::string IsoTime(const platform::SystemTime& time) { return Stamp(time, "-", ":"); }

std::string CompactIsoTime(const platform::SystemTime& time) { return Stamp(time, "", ""); }

} // namespace accounts

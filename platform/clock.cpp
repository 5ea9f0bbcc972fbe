#include "platform/clock.h"

namespace platform {

SystemTime SystemTimeAt(std::chrono::sys_time<std::chrono::milliseconds> when) {
    using namespace std::chrono;
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{when - day};
    return SystemTime{static_cast<uint16_t>(static_cast<int>(date.year())),
                      static_cast<uint16_t>(static_cast<unsigned>(date.month())),
                      static_cast<uint16_t>(weekday{day}.c_encoding()),
                      static_cast<uint16_t>(static_cast<unsigned>(date.day())),
                      static_cast<uint16_t>(time.hours().count()),
                      static_cast<uint16_t>(time.minutes().count()),
                      static_cast<uint16_t>(time.seconds().count()),
                      static_cast<uint16_t>(time.subseconds().count())};
}

SystemTime GetSystemTime() {
    return SystemTimeAt(std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
}

} // namespace platform

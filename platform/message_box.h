// A message for the person at the console. There is no desktop behind a web
// server, so the box is written to standard error and returns at once, as if
// OK had been pressed; standard output stays untouched.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

constexpr int32_t MB_OK = 0;
constexpr int32_t MB_ICONSTOP = 16;

void MessageBox(std::string_view text, std::string_view title, int32_t style);

} // namespace platform

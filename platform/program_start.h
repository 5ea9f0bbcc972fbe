// Starting another program without waiting for it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

constexpr int32_t WINDOW_NORMAL = 1;

// Runs the executable file at the Windows path `program` with no arguments, in
// the folder that holds it, with an environment that carries nothing of this
// process (the request included) and its standard handles on the null device
// (so that it never holds the web server's pipes open), and returns at once.
// ERR_FILE_NOT_FOUND when there is no such executable. The window style is a
// hint for systems with windows; the program is never meant to show one.
void StartProgram(std::string_view program, int32_t windowStyle);

} // namespace platform

// Starting another program without waiting for it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

constexpr int32_t WINDOW_NORMAL = 1;

// Runs the executable file at the Windows path `program` with no arguments, in
// the folder that holds it, with an empty environment and standard handles on
// /dev/null (so that it never holds the web server's pipes open), and returns
// at once. ERR_FILE_NOT_FOUND when there is no such executable. The window
// style has no meaning here.
void StartProgram(std::string_view program, int32_t windowStyle);

} // namespace platform

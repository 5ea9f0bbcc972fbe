// Each system's part of platform/environment.h, under the neutral
// platform/environment.cpp: only that file and the systems' own include it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::environment_system {

// Calls `visit` with every entry of the process environment as it is now
// ("name=value"; on Windows in the ANSI code page, the entries the system
// keeps for itself left out).
void ForEachEntry(const std::function<void(std::string_view entry)>& visit);

// The running executable's path as the system gives it (on Linux absolute,
// links resolved; on Windows with its drive letter in upper case); "" when
// the system cannot tell.
const std::string& ExecutablePath();

} // namespace platform::environment_system

// The names under which a file's new content is written beside it until it
// takes the file's place: "<file name>.<process id>.<n>.tmp".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::temporary_names {

// What goes after the file's name: ".<process id>.<n>.tmp".
std::string Suffix(uint64_t processId, unsigned n);

// Whether `name` is such a name made for the file named `fileName` (its name
// compared without regard to the case of A-Z, as the drives compare names).
bool IsFor(std::string_view name, std::string_view fileName);

} // namespace platform::temporary_names

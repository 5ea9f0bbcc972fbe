#include "platform/environment.h"

#include "platform/environment_system.h"
#include "platform/path_rules.h"

#include <vector>

namespace platform {
namespace {

// The entries as they stood when entry 1 was last asked for: a caller walks
// the environment from 1 upwards, and each step then costs the same however
// long the environment is. The copies lie end to end in one string.
std::string snapshot;
std::vector<std::string_view> entries; // into snapshot
bool haveSnapshot = false;

void TakeSnapshot() {
    snapshot.clear();
    std::vector<size_t> ends;
    environment_system::ForEachEntry([&](std::string_view entry) {
        snapshot += entry;
        ends.push_back(snapshot.size());
    });
    // The views are made once the string no longer moves.
    entries.clear();
    entries.reserve(ends.size());
    size_t start = 0;
    for (const size_t end : ends) {
        entries.emplace_back(snapshot.data() + start, end - start);
        start = end;
    }
    haveSnapshot = true;
}

} // namespace

std::string_view EnvironmentEntry(int32_t n) {
    if (n == 1 || !haveSnapshot) TakeSnapshot();
    if (n < 1 || static_cast<size_t>(n) > entries.size()) return {};
    return entries[static_cast<size_t>(n - 1)];
}

std::string ExeName() {
    std::string name(LastComponent(environment_system::ExecutablePath()));
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

} // namespace platform

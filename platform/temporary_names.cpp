#include "platform/temporary_names.h"

#include "platform/ascii.h"

#include <algorithm>

namespace platform::temporary_names {
namespace {

constexpr std::string_view kEnd = ".tmp";

} // namespace

std::string Suffix(uint64_t processId, unsigned n) {
    // Appended piece by piece: g++ 12 misreads the concatenation of temporaries in release builds.
    std::string suffix(1, '.');
    suffix += std::to_string(processId);
    suffix += '.';
    suffix += std::to_string(n);
    suffix += kEnd;
    return suffix;
}

bool IsFor(std::string_view name, std::string_view fileName) {
    if (name.size() <= fileName.size() + kEnd.size() || !EqualsIgnoringCase(name.substr(0, fileName.size()), fileName) ||
        !EqualsIgnoringCase(name.substr(name.size() - kEnd.size()), kEnd))
        return false;
    std::string_view middle = name.substr(fileName.size(), name.size() - fileName.size() - kEnd.size()); // ".<pid>.<n>"
    for (int part = 0; part < 2; ++part) {
        if (!middle.starts_with('.')) return false;
        middle.remove_prefix(1);
        const size_t digits = std::min(middle.find_first_not_of("0123456789"), middle.size());
        if (digits == 0) return false;
        middle.remove_prefix(digits);
    }
    return middle.empty();
}

} // namespace platform::temporary_names

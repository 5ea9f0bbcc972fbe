// The order of the extras' menu and the choice of one of its pages among
// more names than memory should hold: the names are read in passes (the
// account file walked again), and only a few bytes of each are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

// The menu's order: names compared with the ASCII letters folded to lower
// case, byte by byte; then the shorter first; names that differ only in case
// by their bytes. A strict total order on distinct byte strings.
bool ListedBefore(std::string_view a, std::string_view b);

// Eight bytes of a name in that order: its bytes [8 * level, 8 * level + 8),
// A-Z folded, big-endian, zero where the name ends. Among names whose earlier
// levels agree, ListedBefore(a, b) implies OrderKey(a) <= OrderKey(b).
uint64_t OrderKey(std::string_view name, size_t level);

// A name of a pass, with where it came from (the caller's, carried as is).
struct PassedName {
    std::string Name;
    uint64_t Offset = 0;
    uint64_t Length = 0;
};

// One pass over the names to choose from: calls `visit` for each, in the
// same order and with the same names every time it is called.
using NameVisit = std::function<void(std::string_view name, uint64_t offset, uint64_t length)>;
using NamePass = std::function<void(const NameVisit& visit)>;

// The names of positions [first, first + count) in ListedBefore order of the
// names `pass` visits, in that order; `keys` holds OrderKey(name, 0) of every
// one of them, in pass order (taken and reordered). first + count must not
// exceed keys.size(). Memory: `keys` and at most count + `spare` names; the
// passes it makes (none when count is 0): one as a rule, one more for each
// further eight bytes that more than `spare` names share around the page.
std::vector<PassedName> SelectInOrder(std::vector<uint64_t> keys, const NamePass& pass, size_t first, size_t count,
                                      size_t spare = 4096);

} // namespace accounts

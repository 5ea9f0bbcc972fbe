// Every section of a profile file, each with its bytes, in file order, the
// file read in large blocks and never held: memory of a block, the longest
// section, and a fixed filter of the names seen.
#pragma once

#include "profile/bytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace profile {

// Calls `visit` with the name and the bytes (header line to next header) of
// the first section of each name, the one every read addresses, in file
// order; the part above the first header is left out. Stops when `visit`
// answers false. `file` is read twice: once for the names, once for the
// sections, in pieces of `pieceSize` bytes (a section longer than that makes
// a piece grow).
void ForEachSection(RandomAccessBytes& file, uint64_t size,
                    const std::function<bool(std::string_view name, std::string_view text)>& visit,
                    size_t pieceSize = size_t{4} << 20);

} // namespace profile

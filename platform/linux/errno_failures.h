// The catalogue numbers of the failures Linux reports through errno.
#pragma once

#include "platform/errors.h"

#include <cstdint>

namespace platform::linux_io {

// The catalogue number for an errno value from a file-system call; `fallback` for values the catalogue has no entry for.
int32_t CatalogueNumberOf(int errnoValue, int32_t fallback = ERR_PATH_FILE_ACCESS);

[[noreturn]] void RaiseFromErrno(int errnoValue, int32_t fallback = ERR_PATH_FILE_ACCESS);

} // namespace platform::linux_io

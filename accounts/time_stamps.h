// UTC times as the audit log and the backups' names write them (ISO 8601).
#pragma once

#include "platform/clock.h"

#include <string>

namespace accounts {

// "2026-12-13T10:29:09Z".
std::string IsoTime(const platform::SystemTime& time);

// "20261213T102909Z", for file names.
std::string CompactIsoTime(const platform::SystemTime& time);

} // namespace accounts

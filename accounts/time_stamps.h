// UTC times as the audit log and the backups' names write them (ISO 8601).
#pragma once

#include "platform/clock.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace accounts {

// "2026-12-13T10:29:09Z".
std::string IsoTime(const platform::SystemTime& time);

// "20261213T102909Z", for file names.
std::string CompactIsoTime(const platform::SystemTime& time);

// The instant an IsoTime text names ("2026-12-13T10:29:09Z", exactly that
// shape, a real date and time); nullopt for any other text.
std::optional<std::chrono::sys_seconds> ParseIsoTime(std::string_view text);

// That instant as the server's time zone shows it, with the offset in force
// then: "2026-12-13 11:29:09 +01:00". A text that is no IsoTime comes back
// as it is.
std::string LocalTimeText(std::string_view isoTime);

} // namespace accounts

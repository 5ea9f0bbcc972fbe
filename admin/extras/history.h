// The page of the newest changes (view=history), from the audit log.
#pragma once

#include <cstddef>

namespace admin {

inline constexpr size_t HistoryEntriesShown = 200;

void SendHistoryPage();

} // namespace admin

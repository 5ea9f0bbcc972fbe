// The history of changes (view=history), from the audit log: newest first,
// HistoryPageSize entries a page, across audit.log and its rotated files,
// filtered by account, user and action. Each entry links to its account and
// to the restore preview of the backup kept before the change
// (admin/extras/restore.h). Times are shown in the server's time zone with
// their offset from UTC; the log keeps UTC.
//
// Its query's fields, all optional:
//   account=NAME   the entries of that account (compared as account names are)
//   user=USER      the entries of that web server user (exactly)
//   action=ACTION  the entries of that action (one of HistoryActions); empty for all
//   hpage=N        the page, from 1 (its own name: the menu's page= may come along)
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace admin {

inline constexpr size_t HistoryPageSize = 100;

// The actions the filter offers, as the audit log names them.
inline constexpr std::array<std::string_view, 8> HistoryActions{
    "add", "edit", "delete", "restore", "add-failed", "edit-failed", "delete-failed", "restore-failed"};

void SendHistoryPage();

} // namespace admin

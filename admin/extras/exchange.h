// The extras' export and import of accounts as CSV (accounts/export.h,
// accounts/import.h):
//   GET view=export          the accounts as a CSV download: UserName and every
//                            key but Password, bytes as the account file stores them
//   GET view=import          the form that uploads a CSV file (Action=import-preview)
//   POST import-preview      what the uploaded file would add and change, and the
//                            rows refused; when none is, a form that confirms it
//   POST import              that confirmation: the file's text and the version of
//                            the account file the preview was made from. The import
//                            is made in one replacement, and only while the file
//                            has that version; else nothing is written and the
//                            preview is shown again from the file as it is now.
// The posts' origin is checked by the caller (admin/extras/update.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace admin {

// The largest file the browser's import takes: the confirmation carries it
// back as ImportField text (4 characters for 3 bytes), and with the other
// fields that stays within the 1 MiB the web server takes in a post.
inline constexpr size_t LargestBrowserImport = 768000;

void SendExport();
void SendImportPage();
void PreviewUploadedImport();
void ConfirmImport();

// The text of a file as the confirmation form carries it: base64url without
// padding, characters a browser posts as they are; and back (nullopt for a
// text no such form carries).
std::string ImportField(std::string_view bytes);
std::optional<std::string> BytesOfImportField(std::string_view field);

} // namespace admin

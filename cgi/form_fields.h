// Form fields: the query string of a GET, an url-encoded POST body, and the
// plain parts of a multipart body all end in the FormFields table.
#pragma once

#include "cgi/counted_table.h"

#include <string>
#include <string_view>

namespace cgi {

// Names as they arrived (not URL-decoded); a name occurs once, compared
// case-sensitively, with repeated values merged into a quoted list.
extern const CountedTable<NameValue>& FormFields;
inline int16_t FieldCount() { return FormFields.Count(); }

void GetURLEncodedInut();
void ParseQueryString(std::string_view text);
std::string Unescape(std::string_view text);
std::string Escape(std::string_view text);
void StoreField(std::string_view name, std::string_view value);
std::string GetSmallField(std::string_view name);
bool FieldPresent(std::string_view name);

} // namespace cgi

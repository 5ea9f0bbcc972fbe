// Form fields: the query string of a GET, an url-encoded POST body, and the
// plain parts of a multipart body all end in the FormFields table.
//
// Every routine here reports a failure through the uniform handler
// (cgi/error_page.h) under its own name, which ends the run with the error
// page; the innermost routine names it ("Unescape" for a bad escape met
// while ParseQueryString decodes).
#pragma once

#include "cgi/counted_table.h"
#include "cgi/field_table.h"

#include <string>
#include <string_view>

namespace cgi {

// The run's fields, read-only: StoreField adds to them. Names are as they
// arrived (never URL-decoded); a name occurs once, compared case-sensitively,
// a repeated name's values merged into one entry (see StoreField).
extern const CountedTable<FormField>& FormFields;
inline int16_t FieldCount() { return FormFields.Count(); }

// Reads the body from StdIn until CONTENT_LENGTH bytes have come or the input
// ends (a pipe delivers a body in pieces; a shorter body is decoded as far as
// it came; a length of 0 or below reads nothing), then decodes it as
// ParseQueryString does.
void GetURLEncodedInut();

// Splits `text` at every "&" into pairs and stores each pair whose value is
// not empty: the name (the text before the first "=") as it is, the value
// after it through Unescape. A pair without "=", the empty one included,
// ends the run with ERR_INVALID_ARGUMENT.
void ParseQueryString(std::string_view text);

// Every "+" becomes a blank first, then every "%" and the two hexadecimal
// digits after it become the byte they name (so "%2B" stays "+"). A "%"
// followed by fewer than two characters is ERR_INVALID_ARGUMENT; one followed
// by a character that is no hexadecimal digit, ERR_TYPE_MISMATCH.
std::string Unescape(std::string_view text);

// ASCII letters and digits as they are, a blank as "+", every other byte as
// "%" and two upper-case hexadecimal digits. Unescape(Escape(x)) is x.
std::string Escape(std::string_view text);
// The same, appended to `out` (a page line built in one buffer).
void AppendEscaped(std::string& out, std::string_view text);

// Appends (name, value); when an entry of exactly that name exists, its value
// becomes a list instead: the old value is put in double quotes unless it ends
// in one already, then a comma and the new value in double quotes follow
// ("1", "2", "3" under one name read "1","2","3"). ERR_OVERFLOW, the table
// unchanged, past 32767 entries.
void StoreField(std::string_view name, std::string_view value);

// The value of the first entry whose name equals `name` without regard to
// ASCII case; "" when there is none. Raises ERR_UNKNOWN_FORM_FIELD (the page's
// "32757 Unknown form field") only when the table is empty.
std::string GetSmallField(std::string_view name);

// Whether an entry's name equals `name` without regard to ASCII case; false
// for an empty table, which is no error here.
bool FieldPresent(std::string_view name);

} // namespace cgi

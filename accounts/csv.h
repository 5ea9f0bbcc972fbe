// CSV as RFC 4180 writes it: fields separated by commas, records ended by
// CR LF; a field holding a comma, a quote, a CR or an LF is put in quotes,
// its quotes doubled.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace accounts::csv {

// Appends one record, with its CR LF.
void AppendRecord(std::string& out, std::span<const std::string_view> fields);

struct Record {
    size_t Line = 0; // the line of the text it starts on, from 1
    std::vector<std::string> Fields;
};

// The records of `text`. A record ends at CR LF or at a lone LF (as files
// saved elsewhere end them), the last one also at the end of the text; empty
// lines are no records; a UTF-8 byte-order mark at the start is left out.
// Raises a Failure (ERR_INVALID_ARGUMENT) naming the line for what is no CSV:
// a quote inside a field that does not start with one, text after a field's
// closing quote, a quoted field that never closes.
std::vector<Record> Parse(std::string_view text);

} // namespace accounts::csv

#include "accounts/csv.h"

#include "platform/errors.h"

namespace accounts::csv {
namespace {

[[noreturn]] void NoCsv(size_t line, std::string_view what) {
    throw platform::Failure(platform::ERR_INVALID_ARGUMENT, "Line " + std::to_string(line) + " is no CSV: " + std::string(what));
}

// Whether a field must be quoted: it holds a comma, a quote or a line break.
// A plain loop over the bytes: find_first_of would look each byte up in the
// set with a call of its own, and an export tests every field of every account.
bool NeedsQuotes(std::string_view field) {
    for (const char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

} // namespace

void AppendRecord(std::string& out, std::span<const std::string_view> fields) {
    for (size_t n = 0; n < fields.size(); ++n) {
        if (n > 0) out += ',';
        const std::string_view field = fields[n];
        if (!NeedsQuotes(field)) {
            out.append(field);
            continue;
        }
        out += '"';
        for (const char c : field) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

std::vector<Record> Parse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<Record> records;
    size_t line = 1;
    size_t pos = 0;
    while (pos < text.size()) {
        // An empty line is no record.
        if (text[pos] == '\n' || (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')) {
            pos += text[pos] == '\r' ? size_t{2} : size_t{1};
            ++line;
            continue;
        }
        Record record{line, {}};
        for (;;) {
            std::string field;
            if (pos < text.size() && text[pos] == '"') {
                const size_t opened = line;
                ++pos;
                for (;;) {
                    if (pos >= text.size()) NoCsv(opened, "a quoted field does not close");
                    const char c = text[pos++];
                    if (c == '"') {
                        if (pos < text.size() && text[pos] == '"') {
                            field += '"';
                            ++pos;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++line;
                    field += c;
                }
                if (pos < text.size() && text[pos] != ',' && text[pos] != '\r' && text[pos] != '\n')
                    NoCsv(line, "text after a field's closing quote");
            } else {
                // A field ends at a comma, an LF, a CR LF, or a CR that ends the text.
                while (pos < text.size() && text[pos] != ',' && text[pos] != '\n' &&
                       !(text[pos] == '\r' && (pos + 1 == text.size() || text[pos + 1] == '\n'))) {
                    if (text[pos] == '"') NoCsv(line, "a quote inside a field that does not start with one");
                    field += text[pos++];
                }
            }
            record.Fields.push_back(std::move(field));
            if (pos < text.size() && text[pos] == ',') {
                ++pos;
                continue;
            }
            break;
        }
        if (pos < text.size()) {
            if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') pos += 2;
            else if (text[pos] == '\n' || pos + 1 == text.size()) ++pos; // a lone LF, or a CR that ends the text
            else if (text[pos] == '\r') NoCsv(line, "a CR that ends no line");
            ++line;
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace accounts::csv

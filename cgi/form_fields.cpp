#include "cgi/form_fields.h"

#include "cgi/error_page.h"
#include "cgi/request.h"
#include "cgi/run_state.h"
#include "cgi/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace cgi {

namespace {

constexpr size_t kReadChunk = 1 << 16;
// The body's first allocation: large enough for most bodies at once, small
// enough that a CONTENT_LENGTH that claims more than comes costs nothing.
constexpr size_t kFirstBlock = size_t{1} << 20;

constexpr std::array<int8_t, 256> kHexValue = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int d = 0; d < 10; ++d) table[static_cast<size_t>('0' + d)] = static_cast<int8_t>(d);
    for (int d = 0; d < 6; ++d) {
        table[static_cast<size_t>('a' + d)] = static_cast<int8_t>(10 + d);
        table[static_cast<size_t>('A' + d)] = static_cast<int8_t>(10 + d);
    }
    return table;
}();

int HexValue(char c) { return kHexValue[static_cast<unsigned char>(c)]; }

// A repeated name: the values become a list, each in double quotes.
void MergeValue(std::string& merged, std::string_view value) {
    if (merged.empty() || merged.back() != '"') {
        merged.insert(merged.begin(), '"');
        merged += '"';
    }
    merged += ",\"";
    merged += value;
    merged += '"';
}

// Decodes the escapes of [text, text + size) in place (as Unescape does) and
// answers the decoded length.
size_t UnescapeInPlace(char* text, size_t size) {
    return Guarded("Unescape", [&] {
        char* out = text;
        const char* in = text;
        const char* const end = text + size;
        while (in != end) {
            // Stretches without an escape or a "+" are left where they are.
            // Blanks are made before escapes are decoded, so "%2B" stays a "+".
            const char c = *in++;
            if (c == '+') {
                *out++ = ' ';
            } else if (c != '%') {
                *out++ = c;
            } else {
                if (end - in < 2) platform::Raise(platform::ERR_INVALID_ARGUMENT);
                const int high = HexValue(in[0]);
                const int low = HexValue(in[1]);
                if ((high | low) < 0) platform::Raise(platform::ERR_TYPE_MISMATCH);
                *out++ = static_cast<char>(high * 16 + low);
                in += 2;
            }
        }
        return static_cast<size_t>(out - text);
    });
}

// ParseQueryString over a buffer the table has adopted: names stay where they
// are, values are decoded where they stand, and the entries view both.
void ParseAdopted(char* text, size_t size) {
    Guarded("ParseQueryString", [&] {
        char* rest = text;
        char* const end = text + size;
        while (rest != end) {
            char* amp = static_cast<char*>(std::memchr(rest, '&', static_cast<size_t>(end - rest)));
            char* const pairEnd = amp != nullptr ? amp : end;
            char* const equals = static_cast<char*>(std::memchr(rest, '=', static_cast<size_t>(pairEnd - rest)));
            if (equals == nullptr) platform::Raise(platform::ERR_INVALID_ARGUMENT);
            if (equals + 1 < pairEnd) {
                const std::string_view name(rest, static_cast<size_t>(equals - rest));
                const size_t length = UnescapeInPlace(equals + 1, static_cast<size_t>(pairEnd - equals - 1));
                Guarded("StoreField", [&] {
                    run.FormFields.Store(name, std::string_view(equals + 1, length), MergeValue, true);
                });
            }
            rest = amp != nullptr ? amp + 1 : end;
        }
    });
}

// Hands `body` (`size` bytes) to the field table and decodes it there.
void DecodeBody(BodyBuffer body, size_t size) {
    const size_t pairs = size == 0 ? 0 : 1 + static_cast<size_t>(std::count(body.get(), body.get() + size, '&'));
    char* const text = run.FormFields.AdoptBody(std::move(body), pairs);
    ParseAdopted(text, size);
}

BodyBuffer Allocate(size_t size) {
    BodyBuffer buffer(static_cast<char*>(std::malloc(std::max<size_t>(size, 1))));
    if (!buffer) throw std::bad_alloc();
    return buffer;
}

} // namespace

void GetURLEncodedInut() {
    Guarded("GetURLEncodedInut", [] {
        // Read until CONTENT_LENGTH bytes have come or input ends: a pipe
        // delivers a body in pieces. The buffer grows with what arrives, not
        // with what CONTENT_LENGTH claims beyond a first block; it grows by
        // realloc, which remaps large buffers instead of copying them.
        const size_t wanted = Request.ContentLength > 0 ? static_cast<size_t>(Request.ContentLength) : 0;
        size_t capacity = std::min(wanted, kFirstBlock);
        BodyBuffer body = Allocate(capacity);
        size_t size = 0;
        while (size < wanted) {
            if (size == capacity) {
                capacity = std::min(wanted, capacity * 2);
                char* grown = static_cast<char*>(std::realloc(body.get(), capacity));
                if (grown == nullptr) throw std::bad_alloc();
                static_cast<void>(body.release());
                body.reset(grown);
            }
            const size_t chunk = std::min({kReadChunk, wanted - size, capacity - size});
            const int32_t got = platform::ReadFile(StdIn, body.get() + size, static_cast<int32_t>(chunk));
            if (got == 0) break;
            size += static_cast<size_t>(got);
        }
        DecodeBody(std::move(body), size);
    });
}

void ParseQueryString(std::string_view text) {
    Guarded("ParseQueryString", [&] {
        BodyBuffer copy = Allocate(text.size());
        if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
        DecodeBody(std::move(copy), text.size());
    });
}

std::string Unescape(std::string_view text) {
    return Guarded("Unescape", [&] {
        std::string result(text);
        result.resize(UnescapeInPlace(result.data(), result.size()));
        return result;
    });
}

void AppendEscaped(std::string& out, std::string_view text) {
    Guarded("Escape", [&] {
        static constexpr char kHex[] = "0123456789ABCDEF";
        // At most three characters for each byte, written straight into place.
        const size_t start = out.size();
        out.resize(start + 3 * text.size());
        char* at = out.data() + start;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                *at++ = c;
            } else if (c == ' ') {
                *at++ = '+';
            } else {
                *at++ = '%';
                *at++ = kHex[byte >> 4];
                *at++ = kHex[byte & 0x0F];
            }
        }
        out.resize(static_cast<size_t>(at - out.data()));
    });
}

std::string Escape(std::string_view text) {
    std::string result;
    AppendEscaped(result, text);
    return result;
}

void StoreField(std::string_view name, std::string_view value) {
    Guarded("StoreField", [&] { run.FormFields.Store(name, value, MergeValue); });
}

std::string GetSmallField(std::string_view name) {
    return Guarded("GetSmallField", [&] {
        if (FormFields.Empty()) platform::Raise(ERR_UNKNOWN_FORM_FIELD);
        const FormField* field = run.FormFields.FindIgnoringCase(name);
        return field == nullptr ? std::string() : std::string(field->Value);
    });
}

bool FieldPresent(std::string_view name) {
    return Guarded("FieldPresent", [&] { return run.FormFields.FindIgnoringCase(name) != nullptr; });
}

} // namespace cgi

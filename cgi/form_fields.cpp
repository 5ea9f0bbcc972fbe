#include "cgi/form_fields.h"

#include "cgi/error_page.h"
#include "cgi/request.h"
#include "cgi/run_state.h"
#include "cgi/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace cgi {

namespace {

constexpr size_t kReadChunk = 1 << 16;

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
void MergeValue(std::string& merged, std::string&& value) {
    if (merged.empty() || merged.back() != '"') {
        merged.insert(merged.begin(), '"');
        merged += '"';
    }
    merged += ",\"";
    merged += value;
    merged += '"';
}

void StoreDecodedField(std::string_view name, std::string&& value) {
    Guarded("StoreField", [&] { run.FormFields.Store(name, std::move(value), MergeValue); });
}

} // namespace

void GetURLEncodedInut() {
    Guarded("GetURLEncodedInut", [] {
        // Read until CONTENT_LENGTH bytes have come or input ends: a pipe
        // delivers a body in pieces. The buffer grows with what arrives, not
        // with what CONTENT_LENGTH claims.
        std::string body;
        const int32_t wanted = Request.ContentLength > 0 ? Request.ContentLength : 0;
        while (body.size() < static_cast<size_t>(wanted)) {
            const size_t chunk = std::min(kReadChunk, static_cast<size_t>(wanted) - body.size());
            const size_t before = body.size();
            body.resize(before + chunk);
            const int32_t got = platform::ReadFile(StdIn, body.data() + before, static_cast<int32_t>(chunk));
            body.resize(before + static_cast<size_t>(got));
            if (got == 0) break;
        }
        ParseQueryString(body);
    });
}

void ParseQueryString(std::string_view text) {
    Guarded("ParseQueryString", [&] {
        std::string_view rest = text;
        while (!rest.empty()) {
            std::string_view pair;
            if (const size_t amp = rest.find('&'); amp != std::string_view::npos) {
                pair = rest.substr(0, amp);
                rest.remove_prefix(amp + 1);
            } else {
                pair = rest;
                rest = {};
            }
            const size_t equals = pair.find('=');
            if (equals == std::string_view::npos) platform::Raise(platform::ERR_INVALID_ARGUMENT);
            if (equals + 1 < pair.size()) StoreDecodedField(pair.substr(0, equals), Unescape(pair.substr(equals + 1)));
        }
    });
}

std::string Unescape(std::string_view text) {
    return Guarded("Unescape", [&] {
        // Blanks are made before escapes are decoded, so "%2B" stays a "+".
        std::string result(text.size(), '\0');
        char* out = result.data();
        const char* in = text.data();
        const char* const end = in + text.size();
        while (in != end) {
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
        result.resize(static_cast<size_t>(out - result.data()));
        return result;
    });
}

std::string Escape(std::string_view text) {
    return Guarded("Escape", [&] {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string result;
        result.reserve(text.size());
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                result += c;
            } else if (c == ' ') {
                result += '+';
            } else {
                result += '%';
                result += kHex[byte >> 4];
                result += kHex[byte & 0x0F];
            }
        }
        return result;
    });
}

void StoreField(std::string_view name, std::string_view value) { StoreDecodedField(name, std::string(value)); }

std::string GetSmallField(std::string_view name) {
    return Guarded("GetSmallField", [&] {
        if (FormFields.Empty()) platform::Raise(ERR_UNKNOWN_FORM_FIELD);
        const NameValue* field = run.FormFields.FindIgnoringCase(name);
        return field == nullptr ? std::string() : field->Value;
    });
}

bool FieldPresent(std::string_view name) {
    return Guarded("FieldPresent", [&] { return run.FormFields.FindIgnoringCase(name) != nullptr; });
}

} // namespace cgi

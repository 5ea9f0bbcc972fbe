#include "cgi/form_fields.h"

#include "cgi/error_page.h"
#include "cgi/request.h"
#include "cgi/text.h"

#include <algorithm>
#include <unordered_map>

namespace cgi {

CountedTable<NameValue> FormFields;

namespace {

// Where each name stands in FormFields: by its exact spelling (for merging
// repeated names) and lowercased (the first entry that answers a look-up).
// They keep decoding and look-ups linear in the size of the input.
std::unordered_map<std::string, int16_t> exactIndex;
std::unordered_map<std::string, int16_t> foldedIndex;

constexpr size_t kReadChunk = 1 << 16;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const NameValue* FindFolded(std::string_view name) {
    const auto found = foldedIndex.find(LowerCase(name));
    return found == foldedIndex.end() ? nullptr : &FormFields[found->second];
}

} // namespace

void ClearFormFields() {
    FormFields.Clear();
    exactIndex.clear();
    foldedIndex.clear();
}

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
            if (equals + 1 < pair.size()) StoreField(pair.substr(0, equals), Unescape(pair.substr(equals + 1)));
        }
    });
}

std::string Unescape(std::string_view text) {
    return Guarded("Unescape", [&] {
        // Blanks are made before escapes are decoded, so "%2B" stays a "+".
        std::string result;
        result.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '+') {
                result += ' ';
            } else if (c != '%') {
                result += c;
            } else {
                if (text.size() - i < 3) platform::Raise(platform::ERR_INVALID_ARGUMENT);
                const int high = HexDigit(text[i + 1]);
                const int low = HexDigit(text[i + 2]);
                if (high < 0 || low < 0) platform::Raise(platform::ERR_TYPE_MISMATCH);
                result += static_cast<char>(high * 16 + low);
                i += 2;
            }
        }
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

void StoreField(std::string_view name, std::string_view value) {
    Guarded("StoreField", [&] {
        std::string key(name);
        if (const auto found = exactIndex.find(key); found != exactIndex.end()) {
            std::string& merged = FormFields[found->second].Value;
            if (merged.empty() || merged.back() != '"') merged = '"' + merged + '"';
            merged += ",\"";
            merged += value;
            merged += '"';
            return;
        }
        FormFields.Append(NameValue{key, std::string(value)});
        const int16_t position = FormFields.Count();
        foldedIndex.try_emplace(LowerCase(name), position);
        exactIndex.emplace(std::move(key), position);
    });
}

std::string GetSmallField(std::string_view name) {
    return Guarded("GetSmallField", [&] {
        if (FormFields.Empty()) platform::Raise(ERR_UNKNOWN_FORM_FIELD);
        const NameValue* field = FindFolded(name);
        return field == nullptr ? std::string() : field->Value;
    });
}

bool FieldPresent(std::string_view name) {
    return Guarded("FieldPresent", [&] { return FindFolded(name) != nullptr; });
}

} // namespace cgi

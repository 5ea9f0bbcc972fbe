// Query strings and url-encoded bodies: ParseQueryString, Unescape, Escape,
// StoreField, GetSmallField, FieldPresent and GetURLEncodedInut, checked
// against a plain reference decoder written here from the rules.
//
// Input: one byte that chooses what is run, three bytes of read settings for
// the url-encoded body, then the text.
#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/request.h"
#include "cgi/text.h"
#include "fuzz/fuzz_support.h"
#include "platform/std_io.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using fuzzing::Check;

using fuzzing::Input;
using fuzzing::Output;

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The decoding rules, plainly: "+" is a blank, "%" and two hexadecimal digits a byte.
std::optional<std::string> ReferenceUnescape(std::string_view text) {
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = Hex(text[i + 1]);
            const int low = Hex(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            result.push_back(static_cast<char>(high * 16 + low));
            i += 3;
        } else {
            result.push_back(text[i] == '+' ? ' ' : text[i]);
            i += 1;
        }
    }
    return result;
}

struct Expected {
    std::vector<std::pair<std::string, std::string>> fields; // in order of first arrival
    std::string failingLabel;                                  // empty when the text decodes
};

// The table the rules give: pairs split at "&", the name before the first "=",
// empty values dropped, repeated names merged into a quoted list.
Expected ReferenceParse(std::string_view text) {
    Expected expected;
    std::map<std::string, size_t> where;
    while (!text.empty()) {
        const size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            expected.failingLabel = "ParseQueryString";
            return expected;
        }
        if (equals + 1 == pair.size()) continue;
        const std::optional<std::string> value = ReferenceUnescape(pair.substr(equals + 1));
        if (!value) {
            expected.failingLabel = "Unescape";
            return expected;
        }
        const std::string name(pair.substr(0, equals));
        if (const auto found = where.find(name); found != where.end()) {
            std::string& merged = expected.fields[found->second].second;
            if (merged.empty() || merged.back() != '"') merged = '"' + merged + '"';
            merged += ",\"" + *value + '"';
        } else {
            if (expected.fields.size() == static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
                expected.failingLabel = "StoreField";
                return expected;
            }
            where.emplace(name, expected.fields.size());
            expected.fields.emplace_back(name, *value);
        }
    }
    return expected;
}

void CheckTable(const Expected& expected) {
    Check(cgi::FormFields.Count() == static_cast<int16_t>(expected.fields.size()), "field count");
    int16_t n = 1;
    for (const auto& [name, value] : expected.fields) {
        Check(cgi::FormFields[n].Name == name, "field name");
        Check(cgi::FormFields[n].Value == value, "field value");
        ++n;
    }
}

// Look-ups ignore case and answer the first entry; they never end the run on a non-empty table.
void CheckLookups(const Expected& expected, std::string_view probe) {
    // The first value stored under each name folded to lower case.
    std::unordered_map<std::string, const std::string*> firstFolded;
    for (const auto& field : expected.fields) firstFolded.try_emplace(cgi::LowerCase(field.first), &field.second);
    auto lookUp = [&](const std::string& name) -> const std::string* {
        const auto found = firstFolded.find(cgi::LowerCase(name));
        return found == firstFolded.end() ? nullptr : found->second;
    };
    for (const auto& field : expected.fields) {
        const std::string shouted = cgi::UpperCase(field.first);
        Check(cgi::FieldPresent(shouted), "FieldPresent finds a stored name in any case");
        Check(cgi::GetSmallField(shouted) == *lookUp(shouted), "GetSmallField answers the first match");
    }
    const std::string name(probe);
    const std::string* value = lookUp(name);
    Check(cgi::FieldPresent(name) == (value != nullptr), "FieldPresent of an arbitrary name");
    if (!expected.fields.empty())
        Check(cgi::GetSmallField(name) == (value ? *value : std::string()), "GetSmallField of an arbitrary name");
}

// The output and the error context start afresh; the tables stay as they are.
template <class Body>
std::string RunCatching(Body&& body) {
    Output().Reset();
    std::string label;
    try {
        body();
    } catch (const cgi::RunEnded&) {
        label = fuzzing::CheckErrorPage(Output().Contents());
    }
    return label;
}

void FuzzUnescape(std::string_view text) {
    const std::optional<std::string> expected = ReferenceUnescape(text);
    fuzzing::StartRun(Output());
    std::string decoded;
    const std::string label = RunCatching([&] { decoded = cgi::Unescape(text); });
    if (expected) {
        Check(label.empty(), "Unescape refused a text the rules decode");
        Check(decoded == *expected, "Unescape differs from the reference decoder");
    } else {
        Check(label == "Unescape", "a bad escape ends the run under Unescape");
    }
    fuzzing::EndRun();

    fuzzing::StartRun(Output());
    std::string escaped;
    std::string back;
    const std::string roundTrip = RunCatching([&] {
        escaped = cgi::Escape(text);
        back = cgi::Unescape(escaped);
    });
    Check(roundTrip.empty(), "Escape gives a text Unescape takes");
    for (const char c : escaped) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        Check(plain || c == '+' || c == '%', "Escape writes only letters, digits, '+' and '%'");
    }
    Check(back == text, "Unescape(Escape(x)) == x");
    fuzzing::EndRun();
}

void FuzzParse(std::string_view text) {
    const Expected expected = ReferenceParse(text);
    fuzzing::StartRun(Output());
    const std::string label = RunCatching([&] { cgi::ParseQueryString(text); });
    Check(label == expected.failingLabel, "ParseQueryString ends (or not) as the rules say: got '" + label +
                                              "', expected '" + expected.failingLabel + "'");
    CheckTable(expected);
    if (label.empty()) {
        const std::string lookups = RunCatching([&] { CheckLookups(expected, text.substr(0, text.size() % 7)); });
        Check(lookups.empty(), "look-ups on a non-empty table never end the run");
    }
    fuzzing::EndRun();
}

void FuzzUrlEncoded(uint8_t capByte, uint8_t lengthByte, uint8_t deltaByte, std::string_view body) {
    // Read sizes from one byte at a time to far more than the body.
    const int32_t cap = capByte < 32 ? capByte : capByte < 200 ? (capByte - 31) * 7 : (capByte - 199) * 4096;
    const auto size = static_cast<int32_t>(body.size());
    int32_t length = size;
    switch (lengthByte % 7) {
    case 0: length = size; break;
    case 1: length = size - deltaByte; break;                        // body longer than CONTENT_LENGTH
    case 2: length = size + deltaByte; break;                        // body shorter
    case 3: length = -1 - deltaByte; break;                          // negative: an empty body
    case 4: length = 0; break;
    case 5: length = std::numeric_limits<int32_t>::max() - deltaByte; break; // a huge claim
    case 6: length = std::numeric_limits<int32_t>::min() + deltaByte; break;
    }
    const std::string_view arrives = length <= 0 ? std::string_view() : body.substr(0, static_cast<size_t>(length));
    const Expected expected = ReferenceParse(arrives);

    Input().Fill(body);
    platform::SetReadSizeCap(cap);
    fuzzing::StartRun(Output(), {"CONTENT_LENGTH=" + std::to_string(length)}, Input().handle());
    const std::string label = RunCatching([&] { cgi::GetURLEncodedInut(); });
    Check(label == expected.failingLabel, "GetURLEncodedInut ends (or not) as the rules say: got '" + label +
                                              "', expected '" + expected.failingLabel + "'");
    CheckTable(expected);
    fuzzing::EndRun();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
    switch (data[0] % 3) {
    case 0: FuzzUnescape(text); break;
    case 1: FuzzParse(text); break;
    case 2: FuzzUrlEncoded(data[1], data[2], data[3], text); break;
    }
    return 0;
}

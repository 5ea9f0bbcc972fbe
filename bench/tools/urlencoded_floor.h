// Floors of url-encoded form decoding in plain C, for the routine benchmarks
// (bench/request_bench.cpp) and the whole-process one
// (bench/tools/urlencoded_floor.cpp) alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace urlencoded_floor {

inline int8_t hexValue[256];

inline void FillHexTable() {
    std::memset(hexValue, -1, sizeof hexValue);
    for (int d = 0; d < 10; ++d) hexValue['0' + d] = static_cast<int8_t>(d);
    for (int d = 0; d < 6; ++d) {
        hexValue['a' + d] = static_cast<int8_t>(10 + d);
        hexValue['A' + d] = static_cast<int8_t>(10 + d);
    }
}

// Decodes `length` characters into `out` (which may be `in` itself); answers
// the decoded length, or -1 for a bad escape.
inline long PlainDecode(const char* in, size_t length, char* out) {
    char* o = out;
    for (size_t i = 0; i < length; ++i) {
        const char c = in[i];
        if (c == '+') {
            *o++ = ' ';
        } else if (c != '%') {
            *o++ = c;
        } else {
            if (length - i < 3) return -1;
            const int high = hexValue[static_cast<unsigned char>(in[i + 1])];
            const int low = hexValue[static_cast<unsigned char>(in[i + 2])];
            if ((high | low) < 0) return -1;
            *o++ = static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return o - out;
}

inline size_t Fnv(const char* s, size_t n) {
    size_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
    return h;
}

// The least a decoder that keeps its fields must do: every value decoded
// once, in place in the body; the fields as offsets into the body, in one
// array sized from the number of '&' in it; the names in an open-addressing
// table of the same size, so that the values of a repeated name are chained
// to its first field. Nothing is copied, nothing grows. Answers the number of
// distinct names, or -1 for a pair without '=' or a bad escape.
struct LeanField {
    uint32_t name;
    uint32_t nameLength;
    uint32_t value;
    uint32_t valueLength;
    uint32_t next; // the next field of the same name, + 1; 0 at the end
    uint32_t last; // in a name's first field: its last field of that name
};

inline long LeanDecode(char* text, size_t length) {
    if (length >= UINT32_MAX) return -1;
    size_t pairs = 1;
    for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '&', length - static_cast<size_t>(p - text))));
         ++p)
        ++pairs;
    size_t buckets = 16;
    while (buckets < 2 * pairs) buckets *= 2;
    auto* fields = static_cast<LeanField*>(std::malloc(pairs * sizeof(LeanField)));
    auto* table = static_cast<uint32_t*>(std::calloc(buckets, sizeof(uint32_t))); // field + 1; 0 when free
    if (fields == nullptr || table == nullptr) return -1;
    size_t count = 0;
    size_t distinct = 0;
    long result = 0;
    char* p = text;
    char* const end = text + length;
    while (p < end) {
        char* amp = static_cast<char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
        char* pairEnd = amp != nullptr ? amp : end;
        const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(pairEnd - p)));
        if (eq == nullptr) {
            result = -1;
            break;
        }
        if (eq + 1 < pairEnd) {
            const auto nameLength = static_cast<size_t>(eq - p);
            char* value = const_cast<char*>(eq + 1);
            const long valueLength = PlainDecode(value, static_cast<size_t>(pairEnd - value), value);
            if (valueLength < 0) {
                result = -1;
                break;
            }
            const auto here = static_cast<uint32_t>(count);
            fields[count++] = LeanField{static_cast<uint32_t>(p - text), static_cast<uint32_t>(nameLength),
                                        static_cast<uint32_t>(value - text), static_cast<uint32_t>(valueLength), 0, here};
            size_t slot = Fnv(p, nameLength) & (buckets - 1);
            while (table[slot] != 0) {
                LeanField& first = fields[table[slot] - 1];
                if (first.nameLength == nameLength && std::memcmp(text + first.name, p, nameLength) == 0) break;
                slot = (slot + 1) & (buckets - 1);
            }
            if (table[slot] == 0) {
                table[slot] = here + 1;
                ++distinct;
            } else {
                LeanField& first = fields[table[slot] - 1];
                fields[first.last].next = here + 1;
                first.last = here;
            }
        }
        p = pairEnd + 1;
    }
    std::free(fields);
    std::free(table);
    return result < 0 ? -1 : static_cast<long>(distinct);
}

} // namespace urlencoded_floor

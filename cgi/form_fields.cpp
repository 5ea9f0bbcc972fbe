#include "cgi/form_fields.h"

#include "cgi/error_page.h"
#include "cgi/request.h"
#include "cgi/text.h"
#include "platform/random.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace cgi {

CountedTable<NameValue> FormFields;

namespace {

constexpr size_t kReadChunk = 1 << 16;

// Spreads a name's hash over all bits under a seed drawn once per run, so
// that names chosen to share their low hash bits (and so one run of slots)
// cannot make storing fields quadratic.
size_t Scatter(size_t hash) {
    static const uint64_t seed = platform::RandomSeed();
    uint64_t x = static_cast<uint64_t>(hash) ^ seed;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<size_t>(x);
}

// Where names stand in FormFields, so that storing a field and looking one up
// cost the same however many fields there are. Open addressing over positions
// (0 marks a free slot), each slot keeping its name's hash so that growing
// never hashes a name again. The names themselves stay in FormFields.
class NameIndex {
public:
    explicit NameIndex(bool folded) : folded_(folded) {}

    size_t Hash(std::string_view name) const {
        return Scatter(folded_ ? std::hash<std::string>{}(LowerCase(name)) : std::hash<std::string_view>{}(name));
    }

    // The position of the entry answering `name`, 0 when there is none.
    int16_t Find(std::string_view name, size_t hash) const {
        if (slots_.empty()) return 0;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.position == 0) return 0;
            if (slot.hash == hash && Same(FormFields[slot.position].Name, name)) return slot.position;
        }
    }

    // Records `position`, whose name has `hash` and is not in the index yet.
    void Insert(size_t hash, int16_t position) {
        if ((used_ + 1) * 2 > slots_.size()) Grow();
        Place(Slot{hash, position});
        ++used_;
    }

    size_t Used() const { return used_; }

    void Clear() {
        slots_.clear();
        used_ = 0;
    }

private:
    struct Slot {
        size_t hash = 0;
        int16_t position = 0;
    };

    bool Same(std::string_view stored, std::string_view name) const {
        return folded_ ? EqualsIgnoringCase(stored, name) : stored == name;
    }

    void Place(Slot slot) {
        const size_t mask = slots_.size() - 1;
        size_t i = slot.hash & mask;
        while (slots_[i].position != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }

    void Grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(16, slots_.size() * 2)));
        for (const Slot& slot : old)
            if (slot.position != 0) Place(slot);
    }

    bool folded_;
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Exact spelling: merging repeated names. Kept up to date by StoreField.
NameIndex exactIndex(false);
// Lowercased: look-ups, first entry wins. Brought up to date by the first
// look-up after fields were added, so decoding never pays for it.
NameIndex foldedIndex(true);
int16_t foldedUpTo = 0;

// The table may have been emptied without ClearFormFields; the indexes follow it.
void FollowTable() {
    if (exactIndex.Used() > static_cast<size_t>(FieldCount())) {
        exactIndex.Clear();
        foldedIndex.Clear();
        foldedUpTo = 0;
    }
}

const NameValue* FindFolded(std::string_view name) {
    FollowTable();
    for (; foldedUpTo < FieldCount(); ++foldedUpTo) {
        const int16_t position = static_cast<int16_t>(foldedUpTo + 1);
        const std::string_view stored = FormFields[position].Name;
        const size_t hash = foldedIndex.Hash(stored);
        if (foldedIndex.Find(stored, hash) == 0) foldedIndex.Insert(hash, position);
    }
    const int16_t position = foldedIndex.Find(name, foldedIndex.Hash(name));
    return position == 0 ? nullptr : &FormFields[position];
}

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

void StoreDecodedField(std::string_view name, std::string&& value) {
    Guarded("StoreField", [&] {
        FollowTable();
        const size_t hash = exactIndex.Hash(name);
        if (const int16_t position = exactIndex.Find(name, hash); position != 0) {
            std::string& merged = FormFields[position].Value;
            if (merged.empty() || merged.back() != '"') {
                merged.insert(merged.begin(), '"');
                merged += '"';
            }
            merged += ",\"";
            merged += value;
            merged += '"';
            return;
        }
        FormFields.Append(NameValue{std::string(name), std::move(value)});
        exactIndex.Insert(hash, FieldCount());
    });
}

} // namespace

void ClearFormFields() {
    FormFields.Clear();
    exactIndex.Clear();
    foldedIndex.Clear();
    foldedUpTo = 0;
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
        const NameValue* field = FindFolded(name);
        return field == nullptr ? std::string() : field->Value;
    });
}

bool FieldPresent(std::string_view name) {
    return Guarded("FieldPresent", [&] { return FindFolded(name) != nullptr; });
}

} // namespace cgi

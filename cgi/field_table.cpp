/*
 * Stores form fields and merges a repeated exact name into one entry; it also answers
 * case-insensitive look-ups. A small table is scanned from the start. From kLinearEntries entries
 * on, Store builds the exact index over every entry, and FindIgnoringCase brings the folded index
 * up to date only when it is asked. Both indexes are open-addressed slot arrays under a seeded
 * hash and are kept at most half full.
 */
#include "cgi/field_table.h"

#include "cgi/text.h"
#include "platform/random.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <utility>

namespace cgi {
namespace {

// Spreads a name's hash over all bits under the process's seed.
size_t Scatter(size_t hash) {
    static const uint64_t seed = platform::RandomSeed();
    // The seed is mixed in before the shifts and multiplies, so the low bits that pick a slot
    // depend on every bit of both.
    uint64_t x = static_cast<uint64_t>(hash) ^ seed;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<size_t>(x);
}

// A slot's low 16 bits hold the position and the rest holds the tag; positions start at 1, so a
// used slot is never 0.
constexpr uint32_t kPositionBits = 0xFFFF;

// The top 16 hash bits move to the slot's high half: a hash whose top bits are 0x1234 gives the
// tag 0x12340000.
uint32_t Tag(size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 48) << 16; }

// The smallest power of two that holds `count` entries at most half full.
size_t SlotsFor(size_t count) {
    // A count of 20 needs 40 slots, so 16 doubles to 32 and then 64; a count of 0 still gets 16.
    size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    return slots;
}

} // namespace

size_t FieldTable::NameIndex::Hash(std::string_view name) const {
    if (!folded_) return Scatter(std::hash<std::string_view>{}(name));
    // Names are short: fold them on the stack, not in a string of their own.
    std::array<char, 64> folded;
    // A name over 64 characters is folded into a string instead; both paths hash the same
    // lowercased text.
    if (name.size() > folded.size()) return Scatter(std::hash<std::string>{}(LowerCase(name)));
    for (size_t i = 0; i < name.size(); ++i) folded[i] = LowerAscii(name[i]);
    return Scatter(std::hash<std::string_view>{}(std::string_view(folded.data(), name.size())));
}

int16_t FieldTable::NameIndex::Find(const CountedTable<FormField>& table, std::string_view name, size_t hash) const {
    if (slots_.empty()) return 0;
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = Tag(hash);
    // Probing ends because the index is never more than half full, so a free slot is always
    // reached.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = slots_[i];
        if (slot == 0) return 0;
        // A different tag means a different hash, so no names are compared.
        if ((slot & ~kPositionBits) != tag) continue;
        const auto position = static_cast<int16_t>(slot & kPositionBits);
        const std::string_view stored = table[position].Name;
        if (folded_ ? EqualsIgnoringCase(stored, name) : stored == name) return position;
    }
}

void FieldTable::NameIndex::Place(size_t hash, int16_t position) {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = Tag(hash) | static_cast<uint32_t>(position);
}

void FieldTable::NameIndex::Resize(const CountedTable<FormField>& table, size_t slots) {
    // Slots keep only the top 16 hash bits, so each stored name is hashed again to find its new
    // slot.
    const std::vector<uint32_t> old = std::exchange(slots_, std::vector<uint32_t>(slots));
    for (const uint32_t slot : old) {
        if (slot == 0) continue;
        const auto position = static_cast<int16_t>(slot & kPositionBits);
        Place(Hash(table[position].Name), position);
    }
}

void FieldTable::NameIndex::Reserve(const CountedTable<FormField>& table, size_t count) {
    if (SlotsFor(count) > slots_.size()) Resize(table, SlotsFor(count));
}

void FieldTable::NameIndex::Insert(const CountedTable<FormField>& table, size_t hash, int16_t position) {
    // Keeps used_ at most half the slots: with 16 slots, the ninth insert doubles them to 32.
    if ((used_ + 1) * 2 > slots_.size()) Resize(table, std::max<size_t>(16, slots_.size() * 2));
    Place(hash, position);
    ++used_;
}

char* FieldTable::AdoptBody(BodyBuffer body, size_t fields) {
    bodies_.push_back(std::move(body));
    // Counts the entries held plus the new body's fields, so that BuildExactIndex can size the
    // index once.
    expected_ = static_cast<size_t>(entries_.Count()) + fields;
    entries_.Reserve(expected_);
    if (exact_.Built()) exact_.Reserve(entries_, std::min<size_t>(expected_, 32767));
    return bodies_.back().get();
}

int16_t FieldTable::FindLinear(std::string_view name, bool folded) const {
    for (int16_t position = 1; position <= entries_.Count(); ++position) {
        const std::string_view stored = entries_[position].Name;
        if (folded ? EqualsIgnoringCase(stored, name) : stored == name) return position;
    }
    return 0;
}

void FieldTable::BuildExactIndex() {
    // Room for at least one more than is held, for the entry Store is adding, and never more than
    // 32767 positions.
    exact_.Reserve(entries_, std::min<size_t>(std::max(expected_, static_cast<size_t>(entries_.Count()) + 1), 32767));
    for (int16_t position = 1; position <= entries_.Count(); ++position)
        exact_.Insert(entries_, exact_.Hash(entries_[position].Name), position);
}

void FieldTable::Store(std::string_view name, std::string_view value, Merge merge, bool viewsKept) {
    // With 8 entries held, the index is built over them before the ninth name is looked up.
    const bool indexed = entries_.Count() >= kLinearEntries;
    if (indexed && !exact_.Built()) BuildExactIndex();
    const size_t hash = indexed ? exact_.Hash(name) : 0;
    if (const int16_t position = indexed ? exact_.Find(entries_, name, hash) : FindLinear(name, false); position != 0) {
        // The first merge copies the value into texts_; later merges grow that same string, and
        // the entry views it again afterwards.
        std::string*& kept = merged_[position];
        if (kept == nullptr) kept = &texts_.emplace_back(entries_[position].Value);
        merge(*kept, value);
        entries_[position].Value = *kept;
        return;
    }
    // Checked before anything is copied, so an overflow leaves texts_ and the entries unchanged.
    if (entries_.Count() >= std::numeric_limits<int16_t>::max()) platform::Raise(platform::ERR_OVERFLOW);
    if (!viewsKept) {
        std::string& text = texts_.emplace_back();
        text.reserve(name.size() + value.size());
        text.append(name).append(value);
        // Name and value share one kept string; emplace_back on a deque moves no existing element,
        // so earlier views stay valid.
        name = std::string_view(text).substr(0, name.size());
        value = std::string_view(text).substr(name.size());
    }
    entries_.Append(FormField{name, value});
    if (indexed) exact_.Insert(entries_, hash, entries_.Count());
}

const FormField* FieldTable::FindIgnoringCase(std::string_view name) {
    if (entries_.Count() <= kLinearEntries) {
        const int16_t position = FindLinear(name, true);
        return position == 0 ? nullptr : &entries_[position];
    }
    folded_.Reserve(entries_, static_cast<size_t>(entries_.Count()));
    for (; foldedUpTo_ < entries_.Count(); ++foldedUpTo_) {
        const auto position = static_cast<int16_t>(foldedUpTo_ + 1);
        const std::string_view stored = entries_[position].Name;
        const size_t hash = folded_.Hash(stored);
        // Only the first entry of each folded name is recorded, so a look-up answers the earliest
        // one.
        if (folded_.Find(entries_, stored, hash) == 0) folded_.Insert(entries_, hash, position);
    }
    const int16_t position = folded_.Find(entries_, name, folded_.Hash(name));
    return position == 0 ? nullptr : &entries_[position];
}

} // namespace cgi

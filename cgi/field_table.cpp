#include "cgi/field_table.h"

#include "cgi/text.h"
#include "platform/random.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace cgi {
namespace {

// Spreads a name's hash over all bits under the process's seed.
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

} // namespace

inline size_t FieldTable::NameIndex::Hash(std::string_view name) const {
    return Scatter(folded_ ? std::hash<std::string>{}(LowerCase(name)) : std::hash<std::string_view>{}(name));
}

inline int16_t FieldTable::NameIndex::Find(const CountedTable<NameValue>& table, std::string_view name, size_t hash) const {
    if (slots_.empty()) return 0;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.position == 0) return 0;
        if (slot.hash != hash) continue;
        const std::string_view stored = table[slot.position].Name;
        if (folded_ ? EqualsIgnoringCase(stored, name) : stored == name) return slot.position;
    }
}

inline void FieldTable::NameIndex::Insert(size_t hash, int16_t position) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Place(Slot{hash, position});
    ++used_;
}

inline void FieldTable::NameIndex::Place(Slot slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = slot.hash & mask;
    while (slots_[i].position != 0) i = (i + 1) & mask;
    slots_[i] = slot;
}

void FieldTable::NameIndex::Grow() {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<size_t>(16, slots_.size() * 2)));
    for (const Slot& slot : old)
        if (slot.position != 0) Place(slot);
}

void FieldTable::Store(std::string_view name, std::string&& value, Merge merge) {
    const size_t hash = exact_.Hash(name);
    if (const int16_t position = exact_.Find(entries_, name, hash); position != 0) {
        merge(entries_[position].Value, std::move(value));
        return;
    }
    entries_.Append(NameValue{std::string(name), std::move(value)});
    exact_.Insert(hash, entries_.Count());
}

const NameValue* FieldTable::FindIgnoringCase(std::string_view name) {
    for (; foldedUpTo_ < entries_.Count(); ++foldedUpTo_) {
        const auto position = static_cast<int16_t>(foldedUpTo_ + 1);
        const std::string_view stored = entries_[position].Name;
        const size_t hash = folded_.Hash(stored);
        if (folded_.Find(entries_, stored, hash) == 0) folded_.Insert(hash, position);
    }
    const int16_t position = folded_.Find(entries_, name, folded_.Hash(name));
    return position == 0 ? nullptr : &entries_[position];
}

} // namespace cgi

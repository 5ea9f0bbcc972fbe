// The FormFields table with the two indexes that make storing a field and
// looking one up cost the same however many fields there are.
//
// Invariants, kept by holding the entries and the indexes in one object that
// changes them only together:
// - the exact index holds the position of every entry, by its name as it is;
// - the folded index holds, by the name lowercased, the first entry of each
//   folded name among entries 1 to foldedUpTo_; Find catches it up with what
//   was stored since, so that decoding never pays for look-ups no one makes;
// - names are hashed under a seed drawn once per process (platform
//   RandomSeed), so that names chosen to share their low hash bits (and so
//   one run of slots) cannot make storing fields quadratic.
#pragma once

#include "cgi/counted_table.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cgi {

class FieldTable {
public:
    constexpr const CountedTable<NameValue>& Entries() const { return entries_; }

    // How a value that comes for a name the table holds joins that entry's value.
    using Merge = void (*)(std::string& stored, std::string&& value);

    // Appends the entry (name, value), or, when an entry of exactly that name
    // (compared case-sensitively) exists, calls merge(its value, value)
    // instead. ERR_OVERFLOW, the table unchanged, past 32767 entries.
    void Store(std::string_view name, std::string&& value, Merge merge);

    // The first entry whose name equals `name` without regard to ASCII case;
    // nullptr when there is none.
    const NameValue* FindIgnoringCase(std::string_view name);

private:
    // Positions of entries by the hash of their names: open addressing (0
    // marks a free slot), each slot keeping its name's hash so that growing
    // never hashes a name again. The names themselves stay in the table.
    class NameIndex {
    public:
        explicit NameIndex(bool folded) : folded_(folded) {}
        size_t Hash(std::string_view name) const;
        // The position of the entry answering `name`, 0 when there is none.
        int16_t Find(const CountedTable<NameValue>& table, std::string_view name, size_t hash) const;
        // Records `position`, whose name has `hash` and is not in the index yet.
        void Insert(size_t hash, int16_t position);

    private:
        struct Slot {
            size_t hash = 0;
            int16_t position = 0;
        };
        void Place(Slot slot);
        void Grow();

        bool folded_;
        std::vector<Slot> slots_;
        size_t used_ = 0;
    };

    CountedTable<NameValue> entries_;
    NameIndex exact_{false};
    NameIndex folded_{true};
    int16_t foldedUpTo_ = 0;
};

} // namespace cgi

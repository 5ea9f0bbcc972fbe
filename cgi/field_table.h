// The FormFields table with the two indexes that make storing a field and
// looking one up cost the same however many fields there are.
//
// Invariants, kept by holding the entries and the indexes in one object that
// changes them only together:
// - entries are views: into a body the table adopted and decoded in place
//   (AdoptBody), or into texts the table keeps (copies of stored fields, merged
//   values); neither moves while the table lives;
// - up to kLinearEntries entries the table is searched from the start and no
//   index exists; past that, the exact index holds the position of every
//   entry, by its name as it is;
// - the folded index holds, by the name lowercased, the first entry of each
//   folded name among entries 1 to foldedUpTo_; Find catches it up with what
//   was stored since, so that decoding never pays for look-ups no one makes;
// - names are hashed under a seed drawn once per process (platform
//   RandomSeed) when the first index is built, so that names chosen to share
//   their low hash bits (and so one run of slots) cannot make storing fields
//   quadratic; a small table never draws it.
#pragma once

#include "cgi/counted_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cgi {

// A form field: its name as it arrived and its decoded value, both views that
// stay valid until the table is emptied.
struct FormField {
    std::string_view Name;
    std::string_view Value;
};

// A buffer from malloc: growing it with realloc moves no bytes for large
// sizes (the system remaps the pages), and untouched capacity costs no memory.
struct FreeBuffer {
    void operator()(char* p) const { std::free(p); }
};
using BodyBuffer = std::unique_ptr<char[], FreeBuffer>;

class FieldTable {
public:
    constexpr const CountedTable<FormField>& Entries() const { return entries_; }

    // How a value that comes for a name the table holds joins that entry's value.
    using Merge = void (*)(std::string& stored, std::string_view value);

    // Takes `body` for the table's lifetime, so that entries may view into it,
    // and makes room for `fields` more entries at once.
    char* AdoptBody(BodyBuffer body, size_t fields);

    // Appends the entry (name, value), or, when an entry of exactly that name
    // (compared case-sensitively) exists, calls merge(its value, value)
    // instead. ERR_OVERFLOW, the table unchanged, past 32767 entries.
    // `viewsKept`: name and value lie in an adopted body and are not copied.
    void Store(std::string_view name, std::string_view value, Merge merge, bool viewsKept = false);

    // The first entry whose name equals `name` without regard to ASCII case;
    // nullptr when there is none.
    const FormField* FindIgnoringCase(std::string_view name);

    static constexpr int16_t kLinearEntries = 8;

private:
    // Positions of entries by the hash of their names: open addressing, each
    // slot holding a position (1 to 32767; 0 marks a free slot) and the top 16
    // bits of its name's hash, so that most mismatches are told without
    // comparing names. Growing hashes the names again (tables are sized from
    // the body, so it is rare).
    class NameIndex {
    public:
        explicit NameIndex(bool folded) : folded_(folded) {}
        bool Built() const { return !slots_.empty(); }
        size_t Hash(std::string_view name) const;
        // The position of the entry answering `name`, 0 when there is none.
        int16_t Find(const CountedTable<FormField>& table, std::string_view name, size_t hash) const;
        // Records `position`, whose name has `hash` and is not in the index yet.
        void Insert(const CountedTable<FormField>& table, size_t hash, int16_t position);
        // Room for `count` entries without growing.
        void Reserve(const CountedTable<FormField>& table, size_t count);

    private:
        void Place(size_t hash, int16_t position);
        void Resize(const CountedTable<FormField>& table, size_t slots);

        bool folded_;
        std::vector<uint32_t> slots_;
        size_t used_ = 0;
    };

    int16_t FindLinear(std::string_view name, bool folded) const;
    void BuildExactIndex();

    CountedTable<FormField> entries_;
    std::unordered_map<int16_t, std::string*> merged_; // position -> the kept text of its merged value
    std::deque<std::string> texts_;                    // copies and merged values; a deque never moves them
    std::vector<BodyBuffer> bodies_;
    size_t expected_ = 0;              // entries announced by AdoptBody
    NameIndex exact_{false};
    NameIndex folded_{true};
    int16_t foldedUpTo_ = 0;
};

} // namespace cgi

// A growable 1-based table whose count is a 16-bit signed number, as the
// request tables are numbered. Growing past 32767 entries is ERR_OVERFLOW,
// never a wrap.
#pragma once

#include "platform/errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace cgi {

struct NameValue {
    std::string Name;
    std::string Value;
};

template <class Entry>
class CountedTable {
public:
    int16_t Count() const { return static_cast<int16_t>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }

    // Entry n, 1-based.
    Entry& operator[](int16_t n) { return entries_[static_cast<size_t>(n - 1)]; }
    const Entry& operator[](int16_t n) const { return entries_[static_cast<size_t>(n - 1)]; }

    Entry& Append(Entry entry) {
        if (entries_.size() >= static_cast<size_t>(std::numeric_limits<int16_t>::max()))
            platform::Raise(platform::ERR_OVERFLOW);
        entries_.push_back(std::move(entry));
        return entries_.back();
    }

    // Room for `count` entries in all (at most 32767), so that appending up to
    // there moves no entry.
    void Reserve(size_t count) {
        entries_.reserve(std::min(count, static_cast<size_t>(std::numeric_limits<int16_t>::max())));
    }

    void RemoveLast() { entries_.pop_back(); }
    void Clear() { entries_.clear(); }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

} // namespace cgi

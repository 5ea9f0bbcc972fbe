#include "accounts/listed_order.h"

#include "platform/ascii.h"

#include <algorithm>

namespace accounts {

// How a page is chosen among a million names in little memory.
//
// The first pass (the caller's, over the account file) keeps eight bytes of
// each listed name: the key OrderKey(name, 0), its first eight bytes folded,
// which orders names as ListedBefore does except that names sharing those
// bytes tie. nth_element finds the keys at the page's first and last
// positions (lo and hi) and how many keys fall below each. One more pass then
// collects the page's names themselves: every name whose key lies strictly
// between lo and hi is on the page; of the names whose key is lo, the page
// takes the largest (as many as the page holds of them), of those whose key
// is hi the smallest: two bounded heaps, compared on the whole names. So
// memory is the keys (8 bytes a name) and about a page of names, whatever the
// names.
//
// Only when the whole page lies among names that share one key, and there
// are more of them than `spare` beyond the page on either side, would the
// heaps grow with them: then those names alone become the names to choose
// from, keyed by their next eight bytes (another pass), and the page is
// chosen among them the same way. Names shorter than the bytes looked at key
// as zero there; once no name of the group has bytes left, the group holds
// only names that differ in case or trailing NULs, and is collected whole.

bool ListedBefore(std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t n = 0; n < common; ++n) {
        const auto x = static_cast<unsigned char>(platform::LowerAscii(a[n]));
        const auto y = static_cast<unsigned char>(platform::LowerAscii(b[n]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

uint64_t OrderKey(std::string_view name, size_t level) {
    uint64_t key = 0;
    const size_t from = level * 8;
    for (size_t n = 0; n < 8; ++n) {
        const size_t at = from + n;
        const uint64_t byte = at < name.size() ? static_cast<unsigned char>(platform::LowerAscii(name[at])) : 0;
        key = (key << 8) | byte;
    }
    return key;
}

namespace {

struct Before {
    bool operator()(const PassedName& a, const PassedName& b) const { return ListedBefore(a.Name, b.Name); }
};
struct After {
    bool operator()(const PassedName& a, const PassedName& b) const { return ListedBefore(b.Name, a.Name); }
};

// The `limit` smallest names offered (or the largest), in a heap whose top
// is the one to give up first.
class Kept {
public:
    Kept(size_t limit, bool largest) : limit_(limit), largest_(largest) {}

    void Offer(std::string_view name, uint64_t offset, uint64_t length) {
        if (limit_ == 0) return;
        if (heap_.size() == limit_) {
            // Full: only a name that goes before the top (after it, for the largest) gets in.
            const std::string_view top = heap_.front().Name;
            if (largest_ ? !ListedBefore(top, name) : !ListedBefore(name, top)) return;
            Pop();
        }
        heap_.push_back({std::string(name), offset, length});
        if (largest_) std::push_heap(heap_.begin(), heap_.end(), After());
        else std::push_heap(heap_.begin(), heap_.end(), Before());
    }

    // In ListedBefore order.
    std::vector<PassedName> Sorted() && {
        std::sort(heap_.begin(), heap_.end(), Before());
        return std::move(heap_);
    }

private:
    void Pop() {
        if (largest_) std::pop_heap(heap_.begin(), heap_.end(), After());
        else std::pop_heap(heap_.begin(), heap_.end(), Before());
        heap_.pop_back();
    }

    size_t limit_;
    bool largest_;
    std::vector<PassedName> heap_;
};

void Append(std::vector<PassedName>& to, std::vector<PassedName> from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

} // namespace

std::vector<PassedName> SelectInOrder(std::vector<uint64_t> keys, const NamePass& pass, size_t first, size_t count,
                                      size_t spare) {
    if (count == 0 || first + count > keys.size()) return {};
    std::vector<uint64_t> group; // the keys, level by level, that every name chosen from shares
    const auto inGroup = [&](std::string_view name) {
        for (size_t level = 0; level < group.size(); ++level)
            if (OrderKey(name, level) != group[level]) return false;
        return true;
    };
    size_t a = first;
    size_t b = first + count;
    bool exhausted = false; // no name of the group has bytes at this level
    for (;;) {
        const size_t level = group.size();
        const auto lo = keys.begin() + static_cast<std::ptrdiff_t>(a);
        const auto hi = keys.begin() + static_cast<std::ptrdiff_t>(b - 1);
        std::nth_element(keys.begin(), lo, keys.end());
        const uint64_t low = *lo;
        std::nth_element(lo, hi, keys.end());
        const uint64_t high = *hi;
        size_t below = 0, atLow = 0, belowHigh = 0;
        for (const uint64_t key : keys) {
            below += key < low;
            atLow += key == low;
            belowHigh += key < high;
        }

        if (low != high) {
            Kept lowEnd(below + atLow - a, true);
            Kept highEnd(b - belowHigh, false);
            std::vector<PassedName> inside;
            pass([&](std::string_view name, uint64_t offset, uint64_t length) {
                if (!inGroup(name)) return;
                const uint64_t key = OrderKey(name, level);
                if (key == low) lowEnd.Offer(name, offset, length);
                else if (key == high) highEnd.Offer(name, offset, length);
                else if (key > low && key < high) inside.push_back({std::string(name), offset, length});
            });
            std::sort(inside.begin(), inside.end(), Before());
            std::vector<PassedName> page = std::move(lowEnd).Sorted();
            Append(page, std::move(inside));
            Append(page, std::move(highEnd).Sorted());
            return page;
        }

        // The whole page among the names whose key is `low`: positions [from, to) of them.
        const size_t from = a - below;
        const size_t to = b - below;
        const size_t most = count + spare;
        if (to <= most || atLow - from <= most || exhausted) {
            const bool fromEnd = to > most && atLow - from <= most;
            Kept kept(fromEnd ? atLow - from : to, fromEnd);
            pass([&](std::string_view name, uint64_t offset, uint64_t length) {
                if (inGroup(name) && OrderKey(name, level) == low) kept.Offer(name, offset, length);
            });
            std::vector<PassedName> sorted = std::move(kept).Sorted();
            const size_t skip = fromEnd ? 0 : from;
            std::vector<PassedName> page(std::make_move_iterator(sorted.begin() + static_cast<std::ptrdiff_t>(skip)),
                                         std::make_move_iterator(sorted.begin() + static_cast<std::ptrdiff_t>(skip + count)));
            return page;
        }

        // Too many share the key: choose among them by their next eight bytes.
        group.push_back(low);
        a = from;
        b = to;
        keys.clear();
        size_t longest = 0;
        pass([&](std::string_view name, uint64_t, uint64_t) {
            if (!inGroup(name)) return;
            keys.push_back(OrderKey(name, level + 1));
            longest = std::max(longest, name.size());
        });
        exhausted = longest <= (level + 1) * 8;
        if (keys.size() < b) return {}; // the pass did not give the names it gave before
    }
}

} // namespace accounts

#include "accounts/account_listing.h"

#include "accounts/account_file.h"
#include "accounts/installation.h"
#include "accounts/listed_order.h"
#include "accounts/name_search.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file_versions.h"
#include "profile/bytes.h"
#include "profile/encoding.h"
#include "profile/grammar.h"
#include "profile/header_lines.h"
#include "profile/name_filter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace accounts {
namespace {

// One version of the account file, held open for every walk of a request,
// so that each walk sees the same bytes. A file saved as UTF-16LE is read
// through its converted text, whole (such files are written by hand, and small).
class AccountBytes {
public:
    AccountBytes() {
        std::optional<profile::FileVersion> opened =
            profile::FileVersion::Open(platform::file_versions::Locate(AccountFile()));
        if (!opened) platform::Raise(platform::ERR_FILE_NOT_FOUND);
        if (opened->IsUtf16Le()) {
            text_ = profile::Readable(opened->ReadWhole());
            memory_ = std::make_unique<profile::MemoryBytes>(text_);
            size_ = text_.size();
        } else {
            size_ = opened->Size();
            file_ = std::make_unique<profile::FileVersion>(std::move(*opened));
        }
    }
    profile::RandomAccessBytes& Bytes() {
        if (file_) return *file_;
        return *memory_;
    }
    uint64_t Size() const { return size_; }

private:
    std::unique_ptr<profile::FileVersion> file_;
    std::string text_;
    std::unique_ptr<profile::MemoryBytes> memory_;
    uint64_t size_ = 0;
};

// Every account section of the file (every one, a repeated name each time),
// in file order: its account name, its bytes (header line to next header) and
// their offset. The file in pieces of a MiB, each starting at a line's start
// (a section longer than a piece makes it grow). Stops when `visit` answers false.
using SectionVisit = std::function<bool(std::string_view account, std::string_view text, uint64_t offset)>;

void WalkAccountSections(AccountBytes& bytes, const SectionVisit& visit) {
    constexpr size_t pieceSize = size_t{1} << 20;
    profile::RandomAccessBytes& file = bytes.Bytes();
    std::string piece;
    uint64_t pieceStart = 0;
    size_t kept = 0;
    bool ended = false;
    std::vector<profile::HeaderLine> found;
    while (!ended) {
        piece.resize(std::max(piece.size(), kept + pieceSize));
        const size_t got = file.ReadAt(pieceStart + kept, piece.data() + kept, piece.size() - kept);
        ended = got < piece.size() - kept;
        const std::string_view text(piece.data(), kept + got);
        found.clear();
        profile::HeaderLines headers(text, pieceStart == 0);
        while (const std::optional<profile::HeaderLine> header = headers.Next()) found.push_back(*header);
        const size_t whole = ended ? found.size() : (found.empty() ? 0 : found.size() - 1);
        for (size_t n = 0; n < whole; ++n) {
            const std::string_view name = found[n].name;
            if (!IsAccountSection(name)) continue;
            const std::string_view account = AccountNameOf(name);
            if (account.empty()) continue; // no link can name it
            const auto begin = static_cast<size_t>(found[n].begin);
            const size_t end = n + 1 < found.size() ? static_cast<size_t>(found[n + 1].begin) : text.size();
            if (!visit(account, text.substr(begin, end - begin), pieceStart + begin)) return;
        }
        if (ended) return;
        size_t from = 0;
        if (!found.empty()) {
            from = static_cast<size_t>(found.back().begin);
        } else {
            const size_t lastBreak = text.find_last_of("\r\n");
            if (lastBreak != std::string_view::npos) from = lastBreak + 1;
        }
        kept = text.size() - from;
        std::memmove(piece.data(), piece.data() + from, kept);
        pieceStart += from;
    }
}

// Which account names may have come before: 16 bits an account at most
// 2 MiB, so that a few hundred names of a million come out "maybe" (checked
// on a later walk).
profile::NameFilter SeenNames(uint64_t fileSize) { return profile::NameFilter(fileSize / 16, uint64_t{1} << 24); }

// The value of the section's first Enable line, as the profile read gives it.
std::string_view EnableOf(std::string_view text) {
    const char* data = text.data();
    size_t pos = profile::AfterLineBreak(data, profile::LineEnd(data, 0, text.size()), text.size());
    while (pos < text.size()) {
        const size_t end = profile::LineEnd(data, pos, text.size());
        const profile::BodyLine line = profile::ReadBodyLine(text.substr(pos, end - pos), pos);
        if (line.key && platform::EqualsIgnoringCase(line.key->key, "Enable"))
            return line.key->hasEquals ? profile::Unquote(line.key->value) : std::string_view();
        pos = profile::AfterLineBreak(data, end, text.size());
    }
    return {};
}

class Bits {
public:
    void Set(size_t n, bool value) {
        if (n / 64 >= words_.size()) words_.resize(n / 64 + 1, 0);
        if (value) words_[n / 64] |= uint64_t{1} << (n % 64);
        else words_[n / 64] &= ~(uint64_t{1} << (n % 64));
    }
    bool operator[](size_t n) const { return n / 64 < words_.size() && (words_[n / 64] >> (n % 64)) & 1; }
    void Reserve(size_t n) { words_.reserve(n / 64 + 1); }

private:
    std::vector<uint64_t> words_;
};

} // namespace

bool PassesFilter(EnableFilter filter, std::string_view enable) {
    const bool disabled = platform::EqualsIgnoringCase(enable, "NO");
    switch (filter) {
    case EnableFilter::All: return true;
    case EnableFilter::Enabled: return !disabled;
    case EnableFilter::Disabled: return disabled;
    }
    return true;
}

// The walks of a listing: the first decides which accounts are listed (the
// search, the filter, which need the names and each section's Enable line)
// and keeps a bit for each account and the first key of each listed name;
// the walks of the choice of the page (accounts/listed_order.cpp) then
// look at the header lines alone. An account counts at its first section:
// the first walk notes the names that may have come before (SeenNames); the
// next walk tells which of them really did, and when one of those was
// listed the keys are taken again without it and the page chosen again (a
// file with repeated sections pays two walks more).
AccountListing ListAccounts(const ListingRequest& request) {
    try {
        AccountBytes bytes;
        const NameSearch search(request.Find);
        profile::NameFilter seenNames = SeenNames(bytes.Size());
        std::unordered_set<std::string> perhapsRepeated; // folded
        Bits listed;
        std::vector<uint64_t> keys;
        size_t sections = 0; // account sections, repeated ones too
        bool reserved = false;
        WalkAccountSections(bytes, [&](std::string_view account, std::string_view text, uint64_t offset) {
            const size_t number = sections++;
            if (seenNames.SeenBefore(account)) perhapsRepeated.insert(profile::Folded(account));
            const bool shown = search.Holds(account) &&
                               (request.Show == EnableFilter::All || PassesFilter(request.Show, EnableOf(text)));
            listed.Set(number, shown);
            if (shown) keys.push_back(OrderKey(account, 0));
            if (!reserved && offset >= (uint64_t{1} << 20)) {
                // Room for as many as the first MiB promises and a quarter more, made
                // once, so that the keys are not moved (and held twice) as they grow.
                reserved = true;
                const double scale = static_cast<double>(bytes.Size()) / static_cast<double>(offset) * 1.25;
                keys.reserve(static_cast<size_t>(static_cast<double>(keys.size()) * scale) + 64);
                listed.Reserve(static_cast<size_t>(static_cast<double>(sections) * scale) + 64);
            }
            return true;
        });

        // The walks of the choice, the first of them telling the repeated names apart.
        bool checked = perhapsRepeated.empty();
        bool repeatedListed = false;
        std::vector<size_t> repeated;
        const auto walkListed = [&](const NameVisit& visit) {
            std::unordered_set<std::string> met;
            size_t number = 0;
            WalkAccountSections(bytes, [&](std::string_view account, std::string_view text, uint64_t offset) {
                const size_t n = number++;
                if (!checked) {
                    std::string folded = profile::Folded(account);
                    if (perhapsRepeated.contains(folded) && !met.insert(std::move(folded)).second) {
                        repeated.push_back(n);
                        repeatedListed = repeatedListed || listed[n];
                    }
                }
                if (listed[n]) visit(account, offset, text.size());
                return true;
            });
            checked = true;
        };

        AccountListing listing;
        std::vector<PassedName> page;
        for (;;) {
            const size_t size = std::max<size_t>(request.PageSize, 1);
            listing.Listed = keys.size();
            const size_t pages = std::max<size_t>(1, (listing.Listed + size - 1) / size);
            listing.Page = std::clamp<size_t>(request.Page, 1, pages);
            listing.First = (listing.Page - 1) * size;
            const size_t count = std::min(size, listing.Listed - listing.First);
            page = SelectInOrder(std::move(keys), walkListed, listing.First, count);
            if (!checked) walkListed([](std::string_view, uint64_t, uint64_t) {});
            if (!repeatedListed) break;
            // A repeated section was listed: without it, the keys again.
            for (const size_t n : repeated) listed.Set(n, false);
            repeatedListed = false;
            keys.clear();
            walkListed([&](std::string_view account, uint64_t, uint64_t) { keys.push_back(OrderKey(account, 0)); });
        }
        listing.Accounts = sections - repeated.size();

        // The page's accounts, read at their places in the version walked.
        listing.Shown.reserve(page.size());
        std::string text;
        for (const PassedName& name : page) {
            text.resize(static_cast<size_t>(name.Length));
            text.resize(bytes.Bytes().ReadAt(name.Offset, text.data(), text.size()));
            listing.Shown.push_back(AccountOfSection(AccountSection(name.Name), text));
        }
        return listing;
    } catch (const std::bad_alloc&) {
        platform::Raise(platform::ERR_OUT_OF_MEMORY);
    }
}

void ForEachNamedAccount(const std::vector<std::string>& names, const std::function<void(const Account&)>& visit) {
    std::unordered_map<std::string, bool> wanted; // folded name: met already
    for (const std::string& name : names) wanted.emplace(profile::Folded(name), false);
    size_t left = wanted.size();
    if (left == 0) return;
    AccountBytes bytes;
    std::string folded;
    WalkAccountSections(bytes, [&](std::string_view account, std::string_view text, uint64_t) {
        folded.assign(account);
        for (char& c : folded) c = platform::LowerAscii(c);
        const auto found = wanted.find(folded);
        if (found == wanted.end() || found->second) return true;
        found->second = true;
        visit(AccountOfSection(AccountSection(account), text));
        return --left > 0;
    });
}

} // namespace accounts

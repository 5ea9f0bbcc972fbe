#include "profile/section_stream.h"

#include "platform/ascii.h"
#include "profile/grammar.h"
#include "profile/header_lines.h"
#include "profile/name_filter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace profile {
namespace {

// The names that may occur twice: those whose every bit was set already when
// they came (true repeats, and a few the filter cannot tell apart).
std::unordered_set<std::string> NamesPerhapsRepeated(RandomAccessBytes& file, uint64_t size) {
    std::unordered_set<std::string> perhaps;
    NameFilter filter(size, uint64_t{1} << 25);
    SequentialBytes source(file);
    HeaderLines headers(source, kBlockSize);
    while (const std::optional<HeaderLine> header = headers.Next())
        if (!header->name.empty() && filter.SeenBefore(header->name)) perhaps.insert(Folded(header->name));
    return perhaps;
}

} // namespace

void ForEachSection(RandomAccessBytes& file, uint64_t size,
                    const std::function<bool(std::string_view name, std::string_view text)>& visit, size_t pieceSize) {
    pieceSize = std::max<size_t>(pieceSize, 1);
    const std::unordered_set<std::string> perhaps = NamesPerhapsRepeated(file, size);
    std::unordered_set<std::string> seen; // of those names, the ones met

    // The file in pieces, each starting at a line's start: the first at the
    // file's, every other one at the last header of the piece before (whose
    // section may go on). A section longer than a piece makes it grow.
    std::string piece;
    uint64_t pieceStart = 0; // the file offset of piece[0]
    size_t kept = 0;         // bytes of piece carried over from the piece before
    bool ended = false;
    std::string folded;
    while (!ended) {
        piece.resize(std::max(piece.size(), kept + pieceSize));
        const size_t got = file.ReadAt(pieceStart + kept, piece.data() + kept, piece.size() - kept);
        ended = got < piece.size() - kept;
        const std::string_view bytes(piece.data(), kept + got);

        // The walk starts at a line's start; a byte-order mark is the file's alone.
        std::vector<HeaderLine> found;
        HeaderLines headers(bytes, pieceStart == 0);
        while (const std::optional<HeaderLine> header = headers.Next()) found.push_back(*header);
        // Every section but the last is whole; so is the last when the file ends here.
        const size_t whole = ended ? found.size() : (found.empty() ? 0 : found.size() - 1);
        for (size_t n = 0; n < whole; ++n) {
            const auto begin = static_cast<size_t>(found[n].begin);
            const size_t end = n + 1 < found.size() ? static_cast<size_t>(found[n + 1].begin) : bytes.size();
            const std::string_view name = found[n].name;
            if (name.empty()) continue;
            if (!perhaps.empty()) {
                folded.assign(name);
                for (char& c : folded) c = platform::LowerAscii(c);
                if (perhaps.contains(folded) && !seen.insert(folded).second) continue;
            }
            if (!visit(name, bytes.substr(begin, end - begin))) return;
        }
        if (ended) return;
        // Carry over from the last header on, or, before the first one, from
        // the last line's start (the part above the first header is no section).
        size_t from = 0;
        if (!found.empty()) {
            from = static_cast<size_t>(found.back().begin);
        } else {
            const size_t lastBreak = bytes.find_last_of("\r\n");
            if (lastBreak != std::string_view::npos) from = lastBreak + 1;
        }
        kept = bytes.size() - from;
        std::memmove(piece.data(), piece.data() + from, kept);
        pieceStart += from;
    }
}

} // namespace profile

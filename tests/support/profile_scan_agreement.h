// Holds the streaming profile scan to the document: the unit test over the
// table of profile cases and the fuzz target over any bytes ask the same
// questions here.
#pragma once

#include "platform/profile_document.h"
#include "platform/profile_headers.h"
#include "platform/profile_scan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A key that no case file holds.
inline constexpr std::string_view kAbsentKey = "absent-key";

// What the document's write plan does with kAbsentKey in `section`: where the
// text goes and what it is.
struct Insertion {
    uint64_t at = 0;
    std::string text;
    bool operator==(const Insertion&) const = default;
};

inline Insertion PlannedInsertion(const platform::ini::Document& document, std::string_view section) {
    const platform::ini::KeyWrite write{kAbsentKey, "1"};
    const platform::ini::Splice splice =
        platform::ini::PlanWrite(document, section, std::span<const platform::ini::KeyWrite>(&write, 1));
    Insertion insertion;
    for (const platform::ini::Splice::Piece& piece : splice.pieces) {
        if (piece.fromText) {
            insertion.text = splice.text.substr(piece.offset, piece.length);
            break;
        }
        insertion.at += piece.length;
    }
    return insertion;
}

// The same from what the scan reports.
inline Insertion ScannedInsertion(const platform::ini::SectionScan& scan, std::string_view section) {
    const std::string eol(scan.lineEnding);
    const std::string line = std::string(kAbsentKey) + "=1" + eol;
    if (!scan.found) return {scan.size, (scan.endNeedsBreak ? eol : "") + "[" + std::string(section) + "]" + eol + line};
    // In a file of lone CRs, a CR that would run into an LF after it ends in CR LF instead.
    const std::string extra = eol == "\r" && scan.lineFeedAtInsert ? "\n" : "";
    return {scan.insertAt, (scan.insertNeedsBreak ? eol : "") + line + extra};
}

// Scans `bytes` for `section` and `keys` (both stripped here, as the profile
// functions strip them), the source handing over `step` bytes at a time,
// and answers the first finding that differs from the document's; "" when
// all agree.
inline std::string ScanDisagreement(const std::string& bytes, std::string_view section,
                                    const std::vector<std::string>& keys, size_t step) {
    using namespace platform::ini;
    std::ostringstream out;
    auto differ = [&](const char* what, const auto& scanned, const auto& documented) {
        out << what << ": scan " << scanned << ", document " << documented;
        return out.str();
    };
    section = StripBlanks(section);
    std::vector<std::string_view> names;
    for (const std::string& key : keys) names.push_back(StripBlanks(key));
    TextSource source(bytes, step);
    ScanRequest request{section, names};
    request.blockSize = std::min(step, kScanBlockSize);
    const SectionScan scan = ScanSection(source, request);
    const Document document{std::string(bytes)};

    if (scan.lineEnding != document.LineEnding()) return differ("line ending", scan.lineEnding.size(), document.LineEnding().size());
    if (scan.contentStart != document.Sections().front().headerBegin)
        return differ("content start", scan.contentStart, document.Sections().front().headerBegin);
    const Section* found = document.FindSection(section);
    if (scan.found != (found != nullptr)) return differ("section found", scan.found, found != nullptr);
    if (found == nullptr) {
        if (!scan.reachedEnd || scan.size != bytes.size()) return differ("size of a file without the section", scan.size, bytes.size());
    } else {
        if (scan.headerBegin != found->headerBegin) return differ("header begin", scan.headerBegin, found->headerBegin);
        if (scan.bodyBegin != found->bodyBegin) return differ("body begin", scan.bodyBegin, found->bodyBegin);
        if (scan.bodyEnd != found->bodyEnd) return differ("body end", scan.bodyEnd, found->bodyEnd);
        const bool lineFeed = scan.insertAt < bytes.size() && bytes[scan.insertAt] == '\n';
        if (scan.lineFeedAtInsert != lineFeed) return differ("LF at the insertion", scan.lineFeedAtInsert, lineFeed);
        if (scan.reachedEnd && scan.size != bytes.size()) return differ("size", scan.size, bytes.size());
    }
    const Insertion scanned = ScannedInsertion(scan, section);
    const Insertion planned = PlannedInsertion(document, section);
    if (scanned.at != planned.at) return differ("insertion offset", scanned.at, planned.at);
    if (scanned.text != planned.text) return differ("inserted text size", scanned.text.size(), planned.text.size());

    if (scan.keys.size() != names.size()) return differ("keys", scan.keys.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        out << "key \"" << names[i] << "\": ";
        const std::optional<KeyLine> line = found ? document.FindKey(*found, names[i]) : std::nullopt;
        const KeyScan& key = scan.keys[i];
        if (key.found != line.has_value()) return differ("found", key.found, line.has_value());
        if (!line) {
            out.str("");
            continue;
        }
        if (key.hasEquals != line->hasEquals) return differ("has =", key.hasEquals, line->hasEquals);
        if (key.keyEnd != line->keyEnd) return differ("key end", key.keyEnd, line->keyEnd);
        if (key.valueBegin != line->valueBegin) return differ("value begin", key.valueBegin, line->valueBegin);
        if (key.valueEnd != line->valueEnd) return differ("value end", key.valueEnd, line->valueEnd);
        if (key.value != line->value) return differ("value", key.value, line->value);
        if (ReadAnswer(key, SIZE_MAX) != Unquote(line->value))
            return differ("read answer", ReadAnswer(key, SIZE_MAX), Unquote(line->value));
        out.str("");
    }
    return "";
}

// Reads the section names of `bytes` in blocks of `step` bytes and answers the
// first way they differ from the document's sections (each name at its first
// section, the part above the first header left out); "" when they agree.
inline std::string NamesDisagreement(const std::string& bytes, size_t step) {
    using namespace platform::ini;
    TextSource source(bytes, step);
    const SectionNames names = ScanSectionNames(source, bytes.size(), std::min(step, kScanBlockSize));
    const Document document{std::string(bytes)};
    std::vector<std::string_view> expected;
    for (size_t n = 1; n < document.Sections().size(); ++n) {
        const Section& section = document.Sections()[n];
        if (document.FindSection(section.name) == &section) expected.push_back(section.name);
    }
    std::ostringstream out;
    if (names.Size() != expected.size()) {
        out << "names: scan " << names.Size() << ", document " << expected.size();
        return out.str();
    }
    for (size_t n = 0; n < expected.size(); ++n)
        if (names[n] != expected[n]) {
            out << "name " << n << ": scan \"" << names[n] << "\", document \"" << expected[n] << "\"";
            return out.str();
        }
    return "";
}

} // namespace testing_support

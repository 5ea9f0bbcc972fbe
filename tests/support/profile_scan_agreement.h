// Holds the header walk (profile/header_lines.h) to the grammar read the
// plain way, line by line: the unit test over the table of profile cases and
// the fuzz target over any bytes ask the same questions here.
#pragma once

#include "profile/bytes.h"
#include "profile/grammar.h"
#include "profile/header_lines.h"
#include "profile/section_names.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct FoundHeader {
    uint64_t begin = 0;
    uint64_t next = 0;
    std::string name;
    bool operator==(const FoundHeader&) const = default;
};

// Every header line of `bytes`, reading it line by line with the grammar.
inline std::vector<FoundHeader> HeadersLineByLine(std::string_view bytes) {
    std::vector<FoundHeader> headers;
    for (size_t pos = profile::ContentStart(bytes); pos < bytes.size();) {
        const size_t end = profile::LineEnd(bytes.data(), pos, bytes.size());
        const size_t next = profile::AfterLineBreak(bytes.data(), end, bytes.size());
        if (const std::optional<std::string_view> name = profile::HeaderName(bytes.substr(pos, end - pos)))
            headers.push_back({pos, next, std::string(*name)});
        pos = next;
    }
    return headers;
}

// The file's first line break read the plain way; CR LF when it has none.
inline std::string_view FirstLineBreak(std::string_view bytes) {
    const size_t at = bytes.find_first_of("\r\n", profile::ContentStart(bytes));
    if (at == std::string_view::npos) return "\r\n";
    if (bytes[at] == '\n') return "\n";
    return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? "\r\n" : "\r";
}

// Walks the headers of `bytes`, in memory and handed over `step` bytes at a
// time, and answers the first way either walk differs from the line-by-line
// reading; "" when all agree.
inline std::string HeaderDisagreement(const std::string& bytes, size_t step) {
    const std::vector<FoundHeader> expected = HeadersLineByLine(bytes);
    std::ostringstream out;
    for (const bool inBlocks : {false, true}) {
        profile::TextSource source(bytes, step);
        std::optional<profile::HeaderLines> walk;
        if (inBlocks) walk.emplace(source, std::min(step, profile::kBlockSize));
        else walk.emplace(std::string_view(bytes));
        const char* how = inBlocks ? "in blocks" : "in memory";
        if (walk->ContentStart() != profile::ContentStart(bytes)) {
            out << how << ": content start " << walk->ContentStart();
            return out.str();
        }
        std::vector<FoundHeader> found;
        while (const std::optional<profile::HeaderLine> header = walk->Next())
            found.push_back({header->begin, header->next, std::string(header->name)});
        for (size_t n = 0; n < std::max(found.size(), expected.size()); ++n) {
            if (n < found.size() && n < expected.size() && found[n] == expected[n]) continue;
            out << how << ": header " << n << ": walk ";
            if (n < found.size()) out << found[n].begin << "-" << found[n].next << " \"" << found[n].name << "\"";
            out << ", line by line ";
            if (n < expected.size()) out << expected[n].begin << "-" << expected[n].next << " \"" << expected[n].name << "\"";
            return out.str();
        }
        if (walk->Passed() != bytes.size()) {
            out << how << ": passed " << walk->Passed() << " of " << bytes.size();
            return out.str();
        }
        if (walk->LineEnding() != FirstLineBreak(bytes)) {
            out << how << ": line ending of " << walk->LineEnding().size() << " bytes";
            return out.str();
        }
    }
    return "";
}

// Reads the section names of `bytes` in blocks of `step` bytes and answers the
// first way they differ from the headers read line by line (each name at its
// first header, the part above the first header left out); "" when they agree.
inline std::string NamesDisagreement(const std::string& bytes, size_t step) {
    profile::TextSource source(bytes, step);
    const profile::SectionNames names = profile::ScanSectionNames(source, bytes.size());
    std::vector<std::string> expected;
    for (const FoundHeader& header : HeadersLineByLine(bytes)) {
        const bool seen = std::any_of(expected.begin(), expected.end(), [&](const std::string& name) {
            return name.size() == header.name.size() &&
                   std::equal(name.begin(), name.end(), header.name.begin(), [](char a, char b) {
                       return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
                   });
        });
        if (!header.name.empty() && !seen) expected.push_back(header.name);
    }
    std::ostringstream out;
    if (names.Size() != expected.size()) {
        out << "names: read in blocks " << names.Size() << ", line by line " << expected.size();
        return out.str();
    }
    for (size_t n = 0; n < expected.size(); ++n)
        if (names[n] != expected[n]) {
            out << "name " << n << ": read in blocks \"" << names[n] << "\", line by line \"" << expected[n] << "\"";
            return out.str();
        }
    return "";
}

} // namespace testing_support

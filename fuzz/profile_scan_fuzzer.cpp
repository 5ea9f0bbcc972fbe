// The header walk against the grammar read line by line, on any bytes: in
// memory and with the bytes handed over in blocks of any size, the walk finds
// the header lines a plain line-by-line reading finds, at the same offsets,
// and the names read in blocks are those headers' names; a section read
// alone answers its keys as the whole file's document does
// (tests/support/profile_scan_agreement.h).
#include "fuzz/fuzz_support.h"
#include "profile/document.h"
#include "profile/section_read.h"
#include "tests/support/profile_scan_agreement.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The text before the first '=' of every line: names the file may hold.
std::vector<std::string> NamesOfLines(std::string_view bytes) {
    std::vector<std::string> names;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(begin, end - begin);
        names.emplace_back(line.substr(0, line.find('=')));
        begin = end + 1;
    }
    return names;
}

std::string Pick(FuzzedDataProvider& input, const std::vector<std::string>& names) {
    if (names.empty() || input.ConsumeBool()) return input.ConsumeRandomLengthString(12);
    return names[input.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
}

// A key's reading in a document, as text.
std::string Described(const profile::Document& document, std::string_view section, std::string_view key) {
    const profile::Section* found = document.FindSection(section);
    if (found == nullptr) return "no section";
    const std::optional<profile::KeyLine> line = document.FindKey(*found, key);
    if (!line) return "no key";
    return line->hasEquals ? "value " + std::string(line->value) : "no =";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string bytes = input.ConsumeRandomLengthString(4096);
    // Blocks of 1 to 64 bytes, or the whole file at once.
    size_t step = input.ConsumeIntegralInRange<size_t>(1, 65);
    if (step == 65) step = std::numeric_limits<size_t>::max();

    const std::string headers = testing_support::HeaderDisagreement(bytes, step);
    fuzzing::Check(headers.empty(), "the header walk and the lines disagree: " + headers);
    const std::string names = testing_support::NamesDisagreement(bytes, step);
    fuzzing::Check(names.empty(), "the section names read in blocks and the lines disagree: " + names);

    // A section read alone answers a key as the whole file's document does.
    std::vector<std::string> sections;
    const profile::Document document{std::string(bytes)};
    for (const profile::Section& section : document.Sections()) sections.emplace_back(section.name);
    const std::string section(profile::StripBlanks(Pick(input, sections)));
    const std::string key(profile::StripBlanks(Pick(input, NamesOfLines(bytes))));
    profile::MemoryBytes file(bytes);
    const std::unique_ptr<profile::Document> alone = profile::ReadSectionAlone(file, bytes.size(), section);
    fuzzing::Check(Described(*alone, section, key) == Described(document, section, key),
                   "a section read alone answers otherwise than the whole file: " + Described(*alone, section, key) +
                       ", whole file " + Described(document, section, key));
    return 0;
}

// The streaming profile scan against the document, on any bytes: for a
// section and keys taken from the file's own lines (or made up), with the
// bytes handed over in blocks of any size, the scan finds what the document
// finds, at the same offsets, and places a new key where the document's
// write plan does; and the names read in blocks are the document's sections
// (tests/support/profile_scan_agreement.h).
#include "fuzz/fuzz_support.h"
#include "platform/profile_document.h"
#include "tests/support/profile_scan_agreement.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string bytes = input.ConsumeRandomLengthString(4096);
    // Blocks of 1 to 64 bytes, or the whole file at once.
    size_t step = input.ConsumeIntegralInRange<size_t>(1, 65);
    if (step == 65) step = std::numeric_limits<size_t>::max();

    std::vector<std::string> sections;
    const platform::ini::Document document{std::string(bytes)};
    for (const platform::ini::Section& section : document.Sections()) sections.emplace_back(section.name);
    const std::string section = Pick(input, sections);
    const std::vector<std::string> lines = NamesOfLines(bytes);
    std::vector<std::string> keys;
    for (int count = input.ConsumeIntegralInRange(1, 4); count > 0; --count) keys.push_back(Pick(input, lines));

    const std::string disagreement = testing_support::ScanDisagreement(bytes, section, keys, step);
    fuzzing::Check(disagreement.empty(), "the scan and the document disagree: " + disagreement);
    const std::string names = testing_support::NamesDisagreement(bytes, step);
    fuzzing::Check(names.empty(), "the section names read in blocks and the document disagree: " + names);
    return 0;
}

// ParseAcceptInfo: HTTP_ACCEPT split into AcceptTypes, checked against a
// reference split written here from the rules.
#include "cgi/accept_types.h"
#include "cgi/error_page.h"
#include "cgi/request.h"
#include "fuzz/fuzz_support.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using fuzzing::Check;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Items are what stands between commas; a last item of nothing but blanks
// after a comma adds no entry. Each item is a type and, after its first ";",
// its parameters ("Yes" when it has none), both trimmed.
std::vector<std::pair<std::string, std::string>> ReferenceSplit(std::string_view accept) {
    std::vector<std::string_view> items;
    if (!accept.empty()) {
        for (size_t from = 0;;) {
            const size_t comma = accept.find(',', from);
            items.push_back(accept.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
        if (items.size() > 1 && Trim(items.back()).empty()) items.pop_back();
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string_view item : items) {
        const size_t semicolon = item.find(';');
        if (semicolon == std::string_view::npos) {
            entries.emplace_back(Trim(item), "Yes");
        } else {
            entries.emplace_back(Trim(item.substr(0, semicolon)), Trim(item.substr(semicolon + 1)));
        }
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzing::MemoryFile output("fuzz-stdout");
    const std::string_view accept(reinterpret_cast<const char*>(data), size);
    const auto expected = ReferenceSplit(accept);
    const bool overflows = expected.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max());

    fuzzing::StartRun(output, {"HTTP_ACCEPT=" + std::string(accept)});
    std::string label;
    try {
        cgi::ParseAcceptInfo();
    } catch (const cgi::RunEnded&) {
        label = fuzzing::CheckErrorPage(output.Contents());
    }
    if (overflows) {
        Check(label == "ParseAcceptInfo", "a list past 32767 entries ends with the overflow page");
    } else {
        Check(label.empty(), "ParseAcceptInfo ended the run");
        Check(cgi::AcceptTypes.Count() == static_cast<int16_t>(expected.size()), "entry count");
        int16_t n = 1;
        for (const auto& [type, params] : expected) {
            Check(cgi::AcceptTypes[n].Name == type, "media type");
            Check(cgi::AcceptTypes[n].Value == params, "parameters");
            ++n;
        }
    }
    fuzzing::EndRun();
    return 0;
}

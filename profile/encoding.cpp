#include "profile/encoding.h"

#include "platform/code_page.h"
#include "profile/bytes.h"

#include <algorithm>

namespace profile {
namespace {

constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

} // namespace

bool IsUtf16Le(std::string_view bytes) { return bytes.starts_with(kUtf16LeMark); }

std::string Readable(std::string bytes) {
    // Such files are small (an editor's): they are converted whole, at once.
    if (!IsUtf16Le(bytes)) return bytes;
    return platform::code_page::AnsiFromUtf16Le(std::string_view(bytes).substr(kUtf16LeMark.size()));
}

std::vector<std::string> Utf16FileLines(std::string_view file) {
    std::vector<std::string> lines;
    std::optional<FileVersion> opened = FileVersion::Open(platform::file_versions::Locate(file));
    if (!opened) return lines;
    const std::string text = Readable(opened->ReadWhole());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        lines.emplace_back(text, pos, end - pos);
        if (end == text.size()) break;
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

} // namespace profile

// The profile read and write, as properties: from any starting file, after
// any sequence of writes of valid names and values,
// - every key written reads back as last written;
// - every line the writes had no reason to touch stays byte for byte, in
//   order, and no section or key appears that was not asked for.
// A reference reader, written here from the file rules, tells which lines a
// write may touch: the live line of each written key (the first key of that
// name in the first section of that name) and the header of a section the
// write had to add.
#include "fuzz/fuzz_support.h"
#include "platform/errors.h"
#include "profile/profile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using fuzzing::Check;
namespace fs = std::filesystem;

constexpr std::string_view kFile = "C:\\acct\\morvane.ini";
std::string root;
std::string linuxFile;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string_view Strip(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string Fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

struct Line {
    std::string content; // without its line break
    std::string ending;  // "\r\n", "\n", "\r" or "" for a last line without one
    enum Kind { Ignored, Header, Key } kind = Ignored;
    std::string section; // the section the line opens or belongs to, folded
    std::string key;     // folded, for key lines
};

std::vector<Line> Parse(std::string_view text) {
    std::vector<Line> lines;
    size_t lineStart = 0;
    // The byte-order mark stands apart, as a line of its own without a line
    // break, so that lines still add up to the file and one written right
    // after the mark is a line like any other.
    if (text.starts_with("\xEF\xBB\xBF")) {
        lines.push_back(Line{"\xEF\xBB\xBF", "", Line::Ignored, "", ""});
        lineStart = 3;
    }
    std::string section;
    while (lineStart < text.size()) {
        size_t end = text.find_first_of("\r\n", lineStart);
        Line line;
        if (end == std::string_view::npos) {
            line.content = text.substr(lineStart);
            lineStart = text.size();
        } else {
            line.content = text.substr(lineStart, end - lineStart);
            const size_t breakLength = text.substr(end, 2) == "\r\n" ? 2 : 1;
            line.ending = text.substr(end, breakLength);
            lineStart = end + breakLength;
        }
        std::string_view useful = line.content;
        useful = useful.substr(0, useful.find('\0'));
        useful = Strip(useful);
        if (useful.empty() || useful.front() == ';') {
            line.kind = Line::Ignored;
        } else if (useful.front() == '[' && useful.find(']', 1) != std::string_view::npos) {
            line.kind = Line::Header;
            section = Fold(Strip(useful.substr(1, useful.rfind(']') - 1)));
        } else {
            line.kind = Line::Key;
            line.key = Fold(Strip(useful.substr(0, useful.find('='))));
        }
        line.section = section;
        lines.push_back(std::move(line));
    }
    return lines;
}

using Written = std::map<std::string, std::map<std::string, std::string>>; // folded section -> folded key -> value

// Indexes of the lines a write of `written` may change or add: the live key
// lines of written keys, and in `after` the headers of sections that `before` lacked.
std::set<size_t> Touchable(const std::vector<Line>& lines, const Written& written,
                           const std::set<std::string>& sectionsBefore, bool isAfter) {
    std::set<size_t> touchable;
    std::set<std::string> seenSections;
    std::set<std::pair<std::string, std::string>> seenKeys;
    std::string liveSection;
    bool inLive = true; // lines above the first header: the nameless section, never written here
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == Line::Header) {
            inLive = seenSections.insert(line.section).second; // only the first section of a name is live
            if (isAfter && inLive && !sectionsBefore.contains(line.section) && written.contains(line.section))
                touchable.insert(i);
        } else if (line.kind == Line::Key && inLive) {
            const auto section = written.find(line.section);
            if (section != written.end() && section->second.contains(line.key) &&
                seenKeys.emplace(line.section, line.key).second)
                touchable.insert(i);
        }
    }
    return touchable;
}

std::set<std::string> Sections(const std::vector<Line>& lines) {
    std::set<std::string> sections;
    for (const Line& line : lines)
        if (line.kind == Line::Header) sections.insert(line.section);
    return sections;
}

std::string ReadFile() { return fuzzing::ReadWholeFile(linuxFile).value_or(""); }

void WriteFile(std::string_view content) {
    const int fd = ::open(linuxFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(fd >= 0, "create the starting file");
    Check(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()), "write");
    ::close(fd);
}

std::string Shown(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n\n";
        else if (byte < 0x20 || byte >= 0x7F) shown += "\\x" + std::string(1, "0123456789abcdef"[byte >> 4]) + "0123456789abcdef"[byte & 15];
        else shown += c;
    }
    return shown;
}

// The lines of `before` that no write may change must be those of `after`, in order.
void CheckUntouched(const std::string& before, const std::string& after, const Written& written) {
    const std::string context = "\n--- before:\n" + Shown(before) + "\n--- after:\n" + Shown(after);
    const std::vector<Line> old = Parse(before);
    const std::vector<Line> now = Parse(after);
    const std::set<std::string> sectionsBefore = Sections(old);
    const std::set<size_t> oldTouchable = Touchable(old, written, sectionsBefore, false);
    const std::set<size_t> newTouchable = Touchable(now, written, sectionsBefore, true);
    std::vector<const Line*> kept;
    std::vector<const Line*> keptNow;
    for (size_t i = 0; i < old.size(); ++i)
        if (!oldTouchable.contains(i)) kept.push_back(&old[i]);
    for (size_t i = 0; i < now.size(); ++i)
        if (!newTouchable.contains(i)) keptNow.push_back(&now[i]);
    Check(kept.size() == keptNow.size(), "a write changed, dropped or added lines it had no reason to touch" + context);
    for (size_t i = 0; i < kept.size(); ++i) {
        Check(kept[i]->content == keptNow[i]->content, "an untouched line changed" + context);
        // A last line without a line break gets one when something follows it.
        const bool lastWithoutBreak = kept[i]->ending.empty() && kept[i] == &old.back();
        Check(kept[i]->ending == keptNow[i]->ending || lastWithoutBreak, "an untouched line changed its line break" + context);
    }
    // No section or key that nobody asked for.
    std::set<std::pair<std::string, std::string>> keysBefore;
    for (const Line& line : old)
        if (line.kind == Line::Key) keysBefore.emplace(line.section, line.key);
    for (const Line& line : now) {
        if (line.kind == Line::Header)
            Check(sectionsBefore.contains(line.section) || written.contains(line.section), "a section nobody asked for" + context);
        if (line.kind == Line::Key && !keysBefore.contains({line.section, line.key})) {
            const auto section = written.find(line.section);
            Check(section != written.end() && section->second.contains(line.key), "a key nobody asked for" + context);
        }
    }
}

// Bytes that no valid name or value holds become letters.
std::string Cleaned(std::string text, std::string_view refused) {
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\0' || refused.find(c) != std::string_view::npos) c = 'q';
    return text;
}

std::string PickName(FuzzedDataProvider& input, const std::vector<std::string>& common, std::string_view refused,
                     bool isKey) {
    std::string name = input.ConsumeBool() ? common[input.ConsumeIntegralInRange<size_t>(0, common.size() - 1)]
                                           : Cleaned(input.ConsumeRandomLengthString(24), refused);
    if (isKey) {
        // A key may not start (once stripped) with "[" or ";".
        const size_t first = name.find_first_not_of(" \t\v\f\x1a");
        if (first != std::string::npos && (name[first] == '[' || name[first] == ';')) name[first] = 'k';
    }
    if (Strip(name).empty()) name = isKey ? "Key" : "Section";
    return name;
}

// A value that reads back as written: no line break or NUL, no blanks at
// either end, not wrapped in a pair of quotes (a read removes them).
std::string PickValue(FuzzedDataProvider& input) {
    std::string value = Cleaned(input.ConsumeRandomLengthString(40), "");
    value = std::string(Strip(value));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value.back() = 'v';
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = fuzzing::MakeDrivesRoot("profile");
    fs::create_directories(root + "/c/acct");
    linuxFile = root + "/c/acct/morvane.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> kSections = {"USER=bob", "user=BOB", "USER=eve", "Morvane", " USER=bob ", "a[b"};
    static const std::vector<std::string> kKeys = {"Password", "Enable", "enable", "Group", "HomeDir", "Access1",
                                                   "#h", " Location "};
    FuzzedDataProvider input(data, size);

    std::error_code ignored;
    fs::remove(linuxFile, ignored);
    if (input.ConsumeBool()) WriteFile(input.ConsumeRandomLengthString(2048));

    Written written;
    const int operations = input.ConsumeIntegralInRange(1, 6);
    for (int n = 0; n < operations && input.remaining_bytes() > 0; ++n) {
        const std::string section = PickName(input, kSections, "]", false);
        profile::ProfileKeys keys;
        std::set<std::string> folded;
        const int count = input.ConsumeBool() ? 1 : input.ConsumeIntegralInRange(1, 5);
        for (int k = 0; k < count; ++k) {
            std::string key = PickName(input, kKeys, "=", true);
            if (!folded.insert(Fold(Strip(key))).second) continue;
            keys.emplace_back(std::move(key), PickValue(input));
        }
        const std::string before = ReadFile();
        if (before.starts_with("\xFF\xFE")) {
            // A file saved as UTF-16LE is never written to: refused, left as it was.
            bool refused = false;
            try {
                profile::WriteProfileKeys(section, keys, kFile);
            } catch (const platform::Failure& failure) {
                refused = failure.number == platform::ERR_PATH_FILE_ACCESS;
            }
            Check(refused, "a write to a UTF-16LE file is refused with error 75");
            Check(ReadFile() == before, "a UTF-16LE file is left as it was");
            continue;
        }
        if (keys.size() == 1 && input.ConsumeBool()) {
            Check(profile::WritePrivateProfileStringA(section, keys[0].first, keys[0].second, kFile),
                  "a valid write succeeds");
        } else {
            try {
                profile::WriteProfileKeys(section, keys, kFile);
            } catch (const platform::Failure& failure) {
                Check(false, "a valid group of writes succeeds: " + failure.description);
            }
        }
        Written now;
        for (const auto& [key, value] : keys) {
            written[Fold(Strip(section))][Fold(Strip(key))] = value;
            now[Fold(Strip(section))][Fold(Strip(key))] = value;
        }
        CheckUntouched(before, ReadFile(), now);
    }
    // Every key written reads back as last written, whatever was written after it.
    for (const auto& [section, keys] : written) {
        for (const auto& [key, value] : keys) {
            const std::string read = profile::GetPrivateProfileStringA(section, key, "\x01missing", 65536, kFile);
            Check(read == value, "key " + section + "/" + key + " reads back '" + read + "', written '" + value + "'");
        }
    }
    return 0;
}

// The grammar of an INI profile file, in one place: what a blank, a line
// break, the byte-order mark, a header line and a key line are. The whole-file
// document, the scan for one section and the listing of section names all
// read a file by these definitions and no others.
//
//   - CR LF, a lone LF and a lone CR each end a line; a last line needs none.
//   - A UTF-8 byte-order mark at the start is not part of the first line.
//   - A NUL ends the useful part of its line.
//   - Blanks are space, TAB, VT, FF and Ctrl-Z; a line is looked at stripped.
//   - A header line starts with '[' and holds a ']' further on; its section
//     name is what stands between the '[' and the last ']', stripped.
//   - A line starting with ';' is a comment; any other non-blank line is a
//     key line: the key before the first '=', the value after it, stripped.
//   - Names match without regard to the case of the letters A to Z only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace profile {

inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }
constexpr bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

std::string_view StripBlanks(std::string_view text);
std::string_view StripLeadingBlanks(std::string_view text);

// Where the first line of `bytes` (a file's first bytes) starts: after a
// UTF-8 byte-order mark, or at 0.
size_t ContentStart(std::string_view bytes);

// The end of the line that starts at `pos`: its first CR or LF, or `limit`.
size_t LineEnd(const char* data, size_t pos, size_t limit);
// Where the next line starts, given where this one's text ends.
size_t AfterLineBreak(const char* data, size_t end, size_t limit);

// The section name of a line (its text without the line break) when it is a
// header line; nullopt for any other line.
std::optional<std::string_view> HeaderName(std::string_view line);

// A key line; offsets are from where the line's text starts (`base`).
struct KeyLine {
    std::string_view key;   // stripped
    std::string_view value; // stripped; empty when the line holds no '='
    bool hasEquals = false;
    size_t keyEnd = 0;     // just after the stripped key
    size_t valueBegin = 0; // where the stripped value starts (or would start)
    size_t valueEnd = 0;   // just after the stripped value
};

// What a line of a section's body is.
struct BodyLine {
    bool blank = true; // nothing but blanks before its first NUL
    std::optional<KeyLine> key;
};
// `line` is a line's text without its line break, at offset `base` of the bytes it is read from.
BodyLine ReadBodyLine(std::string_view line, size_t base);

// A hash of a name that agrees with comparing names without regard to the
// case of A-Z (64-bit FNV-1a of the folded bytes).
uint64_t FoldedHash(std::string_view name);

// What a read answers for a stored value: an outer pair of the same quote removed.
std::string_view Unquote(std::string_view value);

// True when a write of this section, key and value would change nothing
// but the one value: no CR, LF or NUL anywhere, no ']' in the section, no '='
// in the key, and no key that starts with '[' or ';' (names taken stripped).
bool IsWritable(std::string_view section, std::string_view key, std::string_view value);

} // namespace profile

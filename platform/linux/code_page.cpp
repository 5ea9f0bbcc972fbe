// UTF-16LE text to the ANSI code page on Linux: iconv to WINDOWS-1252, the
// code page the FTP server's files are written in, with '?' for a character
// it cannot hold, as the Windows conversion puts its default character.
#include "platform/code_page.h"

#include "platform/errors.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace platform::code_page {
namespace {

class Converter {
public:
    Converter(const char* to = "WINDOWS-1252", const char* from = "UTF-16LE") : handle_(::iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) Raise(ERR_DEVICE_IO);
    }
    ~Converter() { ::iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t Get() const { return handle_; }

private:
    iconv_t handle_;
};

uint16_t UnitAt(std::string_view units, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(units[at]) |
                                 (static_cast<unsigned>(static_cast<unsigned char>(units[at + 1])) << 8));
}

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::string AnsiFromUtf16Le(std::string_view units) {
    units.remove_suffix(units.size() % 2);
    if (units.empty()) return {};
    const Converter converter;
    // Every unit gives one byte at most.
    std::string out(units.size() / 2, '\0');
    // iconv's interface takes non-const input; it only reads it.
    char* in = const_cast<char*>(units.data());
    size_t inLeft = units.size();
    char* next = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (::iconv(converter.Get(), &in, &inLeft, &next, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) Raise(ERR_DEVICE_IO);
        // A character the code page cannot hold, a lone surrogate or one cut
        // off at the end: '?' in its place, and on after it (a pair of
        // surrogates is one character).
        const size_t at = units.size() - inLeft;
        const uint16_t unit = UnitAt(units, at);
        const bool pair = IsHighSurrogate(unit) && inLeft >= 4 && IsLowSurrogate(UnitAt(units, at + 2));
        const size_t skip = pair ? 4 : 2;
        in += skip;
        inLeft -= skip;
        *next++ = '?';
        --outLeft;
    }
    out.resize(out.size() - outLeft);
    return out;
}

namespace {

// The bytes WINDOWS-1252 leaves undefined: Windows maps each to the control
// character of its number, and so does this conversion, both ways.
bool IsUndefinedInCodePage(unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte no sequence starts with.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

} // namespace

std::string Utf8FromAnsi(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size() * 3 / 2);
    const Converter converter("UTF-8", "WINDOWS-1252");
    char* in = const_cast<char*>(ansi.data());
    size_t inLeft = ansi.size();
    while (inLeft > 0) {
        char buffer[4096];
        char* next = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = ::iconv(converter.Get(), &in, &inLeft, &next, &outLeft);
        out.append(buffer, static_cast<size_t>(next - buffer));
        if (done != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // An undefined byte: the control character of its number (U+0080-U+009F in two bytes).
        const auto byte = static_cast<unsigned char>(*in);
        out += static_cast<char>(0xC2);
        out += static_cast<char>(byte);
        ++in;
        --inLeft;
    }
    return out;
}

std::optional<std::string> AnsiFromUtf8(std::string_view utf8, std::string* unheld) {
    std::string out;
    out.reserve(utf8.size());
    const Converter converter("WINDOWS-1252", "UTF-8");
    size_t at = 0;
    while (at < utf8.size()) {
        const size_t length = SequenceLength(static_cast<unsigned char>(utf8[at]));
        if (length == 0 || at + length > utf8.size()) {
            if (unheld != nullptr) *unheld = std::string(utf8.substr(at, 1));
            return std::nullopt;
        }
        const std::string_view character = utf8.substr(at, length);
        if (length == 2 && static_cast<unsigned char>(character[0]) == 0xC2 &&
            IsUndefinedInCodePage(static_cast<unsigned char>(character[1]))) {
            out += character[1];
        } else {
            char* in = const_cast<char*>(character.data());
            size_t inLeft = character.size();
            char byte = 0;
            char* next = &byte;
            size_t outLeft = 1;
            if (::iconv(converter.Get(), &in, &inLeft, &next, &outLeft) == static_cast<size_t>(-1) || outLeft != 0) {
                // A character the code page lacks is named whole; bytes that
                // are no UTF-8 by their first byte alone, as Windows names them.
                const bool continued = std::all_of(character.begin() + 1, character.end(), [](char c) {
                    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
                });
                if (unheld != nullptr) *unheld = std::string(continued ? character : character.substr(0, 1));
                return std::nullopt;
            }
            out += byte;
        }
        at += length;
    }
    return out;
}

std::string Name() { return "Windows-1252"; }

} // namespace platform::code_page

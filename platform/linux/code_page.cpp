// UTF-16LE text to the ANSI code page on Linux: iconv to WINDOWS-1252, the
// code page the FTP server's files are written in, with '?' for a character
// it cannot hold, as the Windows conversion puts its default character.
#include "platform/code_page.h"

#include "platform/errors.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace platform::code_page {
namespace {

class Converter {
public:
    Converter() : handle_(::iconv_open("WINDOWS-1252", "UTF-16LE")) {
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

} // namespace platform::code_page

// Text between UTF-16, UTF-8 and the ANSI code page on Windows: the system's
// own conversions (MultiByteToWideChar, WideCharToMultiByte with CP_ACP, as
// its profile functions convert).
#include "platform/code_page.h"

#include "platform/windows/win32.h"

#include <algorithm>

namespace platform::code_page {

std::string AnsiFromUtf16Le(std::string_view units) {
    std::wstring text(units.size() / 2, L'\0');
    for (size_t n = 0; n < text.size(); ++n)
        text[n] = static_cast<wchar_t>(static_cast<unsigned char>(units[2 * n]) |
                                       (static_cast<unsigned>(static_cast<unsigned char>(units[2 * n + 1])) << 8));
    return win32::Narrow(text);
}

namespace {

// `text` in UTF-16 from the code page `codePage`; nullopt for bytes that are no text of it.
std::optional<std::wstring> WideFrom(UINT codePage, std::string_view text, DWORD flags) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (needed <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    ::MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), needed);
    return wide;
}

std::string Utf8Of(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(needed, 0)), '\0');
    if (needed > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), needed, nullptr, nullptr);
    return out;
}

} // namespace

std::string Utf8FromAnsi(std::string_view ansi) {
    // Every byte of the ANSI code page is a character of it (undefined ones map to controls).
    return Utf8Of(WideFrom(CP_ACP, ansi, 0).value_or(std::wstring()));
}

std::optional<std::string> AnsiFromUtf8(std::string_view utf8, std::string* unheld) {
    const std::optional<std::wstring> wide = WideFrom(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
    if (!wide) {
        // Name the first byte that starts no character: at each place, the
        // shortest sequence the system takes for one.
        if (unheld != nullptr) {
            size_t at = 0;
            for (;;) {
                size_t length = 1;
                while (length <= 4 && at + length <= utf8.size() && !WideFrom(CP_UTF8, utf8.substr(at, length), MB_ERR_INVALID_CHARS))
                    ++length;
                if (length > 4 || at + length > utf8.size()) break;
                at += length;
            }
            *unheld = std::string(utf8.substr(at, 1));
        }
        return std::nullopt;
    }
    std::string out;
    out.reserve(wide->size());
    // One character at a time (a surrogate pair is one), so that the first
    // the code page cannot hold is named; no letter stands in for another.
    for (size_t at = 0; at < wide->size();) {
        const size_t units = (wide->at(at) >= 0xD800 && wide->at(at) <= 0xDBFF && at + 1 < wide->size()) ? 2 : 1;
        char bytes[8];
        BOOL usedDefault = FALSE;
        const int made = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide->data() + at, static_cast<int>(units), bytes,
                                               sizeof bytes, nullptr, &usedDefault);
        if (made != 1 || usedDefault) {
            if (unheld != nullptr) *unheld = Utf8Of(std::wstring_view(wide->data() + at, units));
            return std::nullopt;
        }
        out += bytes[0];
        at += units;
    }
    return out;
}

std::string Name() { return "Windows-" + std::to_string(::GetACP()); }

} // namespace platform::code_page

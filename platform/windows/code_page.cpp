// UTF-16LE text to the ANSI code page on Windows: WideCharToMultiByte with
// CP_ACP (win32::Narrow), as the system's own profile functions convert.
#include "platform/code_page.h"

#include "platform/windows/win32.h"

namespace platform::code_page {

std::string AnsiFromUtf16Le(std::string_view units) {
    std::wstring text(units.size() / 2, L'\0');
    for (size_t n = 0; n < text.size(); ++n)
        text[n] = static_cast<wchar_t>(static_cast<unsigned char>(units[2 * n]) |
                                       (static_cast<unsigned>(static_cast<unsigned char>(units[2 * n + 1])) << 8));
    return win32::Narrow(text);
}

} // namespace platform::code_page

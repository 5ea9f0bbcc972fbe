// The C runtime's char arguments are the UTF-16 command line put through the
// ANSI code page with best-fit letters ("Łukasz" arrives as "Lukasz"), so
// the words are taken from the UTF-16 command line and converted here,
// exactly or not at all.
#include "platform/program_arguments.h"

#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/windows/win32.h"

#include <shellapi.h>

namespace platform {

std::vector<std::string> ProgramArguments(int, char**, ArgumentText text) {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr) throw Failure(ERR_OUT_OF_MEMORY, "The command line cannot be read");
    std::vector<std::string> arguments;
    for (int n = 1; n < count; ++n) {
        const std::wstring_view word(words[n]);
        const int length = static_cast<int>(word.size());
        const int needed = ::WideCharToMultiByte(CP_UTF8, 0, word.data(), length, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
        if (needed > 0) ::WideCharToMultiByte(CP_UTF8, 0, word.data(), length, utf8.data(), needed, nullptr, nullptr);
        if (text == ArgumentText::Utf8) {
            arguments.push_back(std::move(utf8));
            continue;
        }
        std::string unheld;
        std::optional<std::string> ansi = code_page::AnsiFromUtf8(utf8, &unheld);
        if (!ansi) {
            ::LocalFree(words);
            throw Failure(ERR_INVALID_ARGUMENT, "The command line holds \"" + unheld +
                                                    "\", which the account file's code page cannot hold");
        }
        arguments.push_back(std::move(*ansi));
    }
    ::LocalFree(words);
    return arguments;
}

} // namespace platform

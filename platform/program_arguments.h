// The words a command line program was started with, after its own name.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class ArgumentText {
    CodePage, // in the ANSI code page, as the account file holds text
    Utf8,
};

// On Windows the system's UTF-16 command line converted to `text`: a
// character the code page cannot hold raises a Failure (ERR_INVALID_ARGUMENT)
// naming it, never a letter standing in for it. On Linux `argv` as given
// (the bytes the caller chose), whatever `text`.
std::vector<std::string> ProgramArguments(int argc, char** argv, ArgumentText text);

} // namespace platform

// The termination handler behind platform/temporary_files.h. The handler,
// installed with the first registration (a run that makes no such file pays
// nothing), removes every file still registered, and the process then ends
// by that signal as it would have.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Holds back the termination signals while it lives, so that creating or
// removing a file and (un)registering it are one step for the handler. Holds
// nest: only the outermost one changes the signal mask.
class TerminationHeld {
public:
    TerminationHeld();
    ~TerminationHeld();
    TerminationHeld(const TerminationHeld&) = delete;
    TerminationHeld& operator=(const TerminationHeld&) = delete;
};

// Registers the file this process has just created at the Windows path
// `path`, made at `linuxPath`, to be removed if the process is told to stop.
void RemoveOnTermination(std::string_view path, std::string linuxPath);

// Unregisters `path` once the process has removed the file itself (or no
// longer owns it).
void ForgetOnTermination(std::string_view path);

} // namespace platform

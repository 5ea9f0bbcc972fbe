// Files a run must not leave behind even when it is told to stop: the web
// server sends SIGTERM to a program whose client has gone away or that runs
// too long, and an operator may press Ctrl-C (SIGINT) or hang up (SIGHUP).
// The handler, installed with the first registration (a run that makes no
// such file pays nothing), removes every file still registered, and the
// process then ends by that signal as it would have. Only SIGKILL can still
// leave them.
#pragma once

#include <signal.h>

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

private:
    sigset_t saved_;
};

// Registers the file this process has just created at `path` (a Windows path
// of the emulated drives), made on this system at `linuxPath`, to be removed
// if the process is told to stop.
void RemoveOnTermination(std::string_view path, std::string linuxPath);

// Unregisters `path` once the process has removed the file itself (or no
// longer owns it).
void ForgetOnTermination(std::string_view path);

} // namespace platform

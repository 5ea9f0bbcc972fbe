#include "platform/temporary_files.h"

#include "platform/file_system.h"
#include "platform/linux/termination.h"

#include <signal.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct RegisteredFile {
    std::string windowsPath;
    std::string linuxPath;
};

// Changed only while the termination signals are held back, so the handler
// never sees it half changed; the handler only reads it.
std::vector<RegisteredFile> registered;

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// How many TerminationHeld live: one program thread, so a plain count. An
// upload is made and registered under one hold; a nested hold costs nothing.
int holdDepth = 0;
// The signal mask the outermost hold replaced.
sigset_t maskBeforeHold;

sigset_t TerminationSignals() {
    sigset_t signals;
    ::sigemptyset(&signals);
    for (const int signal : kTerminationSignals) ::sigaddset(&signals, signal);
    return signals;
}

extern "C" void RemoveRegisteredFiles(int signal) {
    for (const RegisteredFile& file : registered) ::unlink(file.linuxPath.c_str());
    // End by the signal itself, as an unhandled one would have: it is
    // delivered with its default action once the handler returns.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

void InstallHandler() {
    struct sigaction handler {};
    handler.sa_handler = RemoveRegisteredFiles;
    handler.sa_mask = TerminationSignals();
    for (const int signal : kTerminationSignals) {
        // A signal the parent chose to ignore stays ignored, and a handler
        // someone else installed in this process (a test harness) stays too.
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL)
            ::sigaction(signal, &handler, nullptr);
    }
}

} // namespace

TerminationHeld::TerminationHeld() {
    if (holdDepth++ != 0) return;
    const sigset_t signals = TerminationSignals();
    ::sigprocmask(SIG_BLOCK, &signals, &maskBeforeHold);
}

TerminationHeld::~TerminationHeld() {
    if (--holdDepth == 0) ::sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

void RemoveOnTermination(std::string_view path, std::string linuxPath) {
    static const bool installed = (InstallHandler(), true);
    (void)installed;
    const TerminationHeld held;
    registered.push_back({std::string(path), std::move(linuxPath)});
}

void ForgetOnTermination(std::string_view path) {
    const TerminationHeld held;
    // Files go in the reverse order of their making: look from the end.
    for (auto file = registered.rbegin(); file != registered.rend(); ++file) {
        if (file->windowsPath == path) {
            registered.erase(std::next(file).base());
            return;
        }
    }
}

void KillTemporary(std::string_view path) {
    const TerminationHeld held;
    Kill(path);
    ForgetOnTermination(path);
}

} // namespace platform

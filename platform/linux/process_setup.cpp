#include "platform/process_setup.h"

#include "platform/environment.h"

#include <signal.h>
#include <sys/stat.h>

namespace platform {

void SetUpProcess(int argc, char** argv) {
    RecordCommandLine(argc, argv);
    // Group and others lose write permission on everything created from now
    // on, by this program and by the password program it starts.
    ::umask(::umask(0) | S_IWGRP | S_IWOTH);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace platform

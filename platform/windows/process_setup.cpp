#include "platform/process_setup.h"

#include "platform/environment.h"
#include "platform/windows/win32.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace platform {

void SetUpProcess(int argc, char** argv) {
    RecordCommandLine(argc, argv);
    // The program reads and writes its standard handles through Win32 calls,
    // which never translate; the C runtime's streams are made binary as
    // well, so that nothing that goes through them turns LF into CR LF or
    // stops reading at the byte 0x1A.
    (void)::_setmode(::_fileno(stdin), _O_BINARY);
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
    (void)::_setmode(::_fileno(stderr), _O_BINARY);
    // A failing drive or a crash ends the run with an error instead of a
    // dialog that a web server's program would wait on for ever.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // A write to a client that has gone away fails (ERROR_NO_DATA) like any
    // other write; Windows sends no signal for it, so nothing more is needed.
}

} // namespace platform

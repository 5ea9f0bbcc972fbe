// The process entry of MorvaneWWW.exe.
#include "cgi/run.h"
#include "platform/environment.h"
#include "platform/std_io.h"

#include <sys/stat.h>

int main(int argc, char** argv) {
    // Whatever umask the web server passes on, files this program (and the
    // password program it starts) creates are never writable by group or others.
    ::umask(::umask(0) | S_IWGRP | S_IWOTH);
    platform::KeepRunningWhenReaderLeaves();
    platform::RecordCommandLine(argc, argv);
    return cgi::Run();
}

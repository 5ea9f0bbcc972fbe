// The process entry of MorvaneWWW.exe.
#include "cgi/run.h"
#include "platform/environment.h"

int main(int argc, char** argv) {
    platform::RecordCommandLine(argc, argv);
    return cgi::Run();
}

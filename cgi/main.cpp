// The process entry of MorvaneWWW.exe.
#include "cgi/run.h"
#include "platform/process_setup.h"

int main(int argc, char** argv) {
    platform::SetUpProcess(argc, argv);
    return cgi::Run();
}

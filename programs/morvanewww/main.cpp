// The process entry of MorvaneWWW.exe: the one place where the library meets
// the application it serves.
#include "admin/application_entry.h"
#include "cgi/run.h"
#include "platform/process_setup.h"

int main(int argc, char** argv) {
    platform::SetUpProcess(argc, argv);
    return cgi::Run(CGI_Main);
}

// The process entry of morvane-accounts, the command line on the accounts core.
#include "cli/run.h"
#include "platform/process_setup.h"

int main(int argc, char** argv) {
    platform::SetUpProcess(argc, argv);
    return cli::RunProcess(argc, argv);
}

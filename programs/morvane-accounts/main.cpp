// The process entry of morvane-accounts, the command line on the accounts core.
#include "cli/run.h"
#include "platform/process_setup.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::SetUpProcess(argc, argv);
    return cli::Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

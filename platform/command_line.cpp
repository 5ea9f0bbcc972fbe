#include "platform/environment.h"

namespace platform {
namespace {
std::string commandLine;
} // namespace

void RecordCommandLine(int argc, char** argv) {
    commandLine.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
}

std::string CommandLine() { return commandLine; }

} // namespace platform

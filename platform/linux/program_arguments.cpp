#include "platform/program_arguments.h"

namespace platform {

// A Linux program gets bytes; which encoding they are in is the caller's to say.
std::vector<std::string> ProgramArguments(int argc, char** argv, ArgumentText) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

} // namespace platform

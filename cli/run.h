// The command line on the accounts core: morvane-accounts. It reads the
// arguments after the program's name and answers the process's exit status:
// 0 done, 1 refused (the reason on standard error, nothing written), 2 a
// usage error.
#pragma once

#include <string>
#include <vector>

namespace cli {

inline constexpr int Done = 0;
inline constexpr int Refused = 1;
inline constexpr int UsageError = 2;

int Run(const std::vector<std::string>& arguments);

// Run on the process's own arguments, in the encoding its options ask for
// (platform/program_arguments.h).
int RunProcess(int argc, char** argv);

} // namespace cli

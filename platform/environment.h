// The process environment, the command line and the executable's own path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The n-th entry (1-based) of the environment, "name=value"; "" past the last
// one. Entries are numbered as the environment stood when entry 1 was last
// asked for, so walking from 1 upwards is linear in the environment's length.
// The text is a copy taken then, and stays valid until entry 1 is asked for again.
std::string_view EnvironmentEntry(int32_t n);

// The process's set-up (platform/process_setup.h) hands main's arguments over
// once, before anything asks for CommandLine.
void RecordCommandLine(int argc, char** argv);

// The arguments after the program name, joined by single blanks.
std::string CommandLine();

// The folder of the running executable in Windows form ("C:\" for a drive's root).
std::string ExeFolder();

// The executable's file name without its extension.
std::string ExeName();

// The name of the system account the process runs as ("" when the system
// cannot tell).
std::string AccountName();

} // namespace platform

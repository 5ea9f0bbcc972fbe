// Files a run makes for itself (upload copies, the clear password handed to
// the password program) and must not leave behind,
// however the run ends: removed by the run itself at its end, and by the
// system should the process be stopped before that. On Linux the web server
// sends SIGTERM to a program whose client has gone away or that runs too
// long, and an operator may press Ctrl-C (SIGINT) or hang up (SIGHUP); only
// SIGKILL can still leave such a file behind.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Creates a new file for raw bytes in `slot`, as OpenNewForBinary does
// (exclusive, open to its owner only, ERR_FILE_EXISTS when the name is taken),
// and has the system remove it should the process be stopped before
// KillTemporary removes it. The file is made and registered in one step.
void OpenNewTemporary(int16_t slot, std::string_view path);

// Creates or empties a file for writing lines in `slot`, as OpenForOutput
// with `ownerOnly` does (open to its owner only, an existing file narrowed to
// that too), and has the system remove it should the process be stopped
// before KillTemporary removes it. The file is opened and registered in one step.
void OpenOutputTemporary(int16_t slot, std::string_view path);

// Deletes a file made by OpenNewTemporary or OpenOutputTemporary (failing as Kill does) and forgets
// it; the file is deleted and forgotten in one step.
void KillTemporary(std::string_view path);

} // namespace platform

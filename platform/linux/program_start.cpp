#include "platform/program_start.h"

#include "platform/errors.h"
#include "platform/linux/drive_paths.h"
#include "platform/linux/errno_failures.h"
#include "platform/path_rules.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>

namespace platform {

void StartProgram(std::string_view program, int32_t /*windowStyle*/) {
    const std::string path = MapPath(program);
    if (::access(path.c_str(), X_OK) != 0) Raise(ERR_FILE_NOT_FOUND);
    const std::string folder = path.substr(0, path.rfind('/'));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    // The program starts with the usual reaction to a broken pipe, whatever
    // this process chose for itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::string argument0(LastComponent(path));
    char* argv[] = {argument0.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t child = 0;
    const int result = ::posix_spawn(&child, path.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) linux_io::RaiseFromErrno(result, ERR_FILE_NOT_FOUND);
}

} // namespace platform

#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testing_support {
namespace {

std::string ReadAll(int fd) {
    std::string result;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            result.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return result;
        }
    }
}

int TempFileWith(const std::string& content) {
    char name[] = "/tmp/morvane-input-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::unlink(name);
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        if (written <= 0) throw std::runtime_error("write");
        done += static_cast<size_t>(written);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

int EmptyTempFile() { return TempFileWith(""); }

extern "C" char** environ;

// The launcher that runs each program instead of this process starting it
// itself: MORVANE_TEST_LAUNCHER, when set, names a program that is given the
// program and its arguments (tests/windows/wine_launcher.sh runs the Windows
// build under Wine so). The launcher's own settings, the variables named
// MORVANE_WINE_*, are passed to it beside the program's environment.
const char* Launcher() {
    const char* launcher = std::getenv("MORVANE_TEST_LAUNCHER");
    return launcher != nullptr && *launcher != '\0' ? launcher : nullptr;
}

// How many times its request's time-out a run may take: MORVANE_TEST_TIMEOUT_SCALE,
// when set (1 to 100), for runs through a launcher that makes each start and
// each file operation slower (Wine on a loaded machine). The time-out stays
// what it is for: telling a run that hangs from one that ends.
long TimeoutScale() {
    const char* scale = std::getenv("MORVANE_TEST_TIMEOUT_SCALE");
    if (scale == nullptr) return 1;
    char* end = nullptr;
    const long value = std::strtol(scale, &end, 10);
    return end != scale && *end == '\0' && value >= 1 && value <= 100 ? value : 1;
}

void AddLauncherSettings(std::vector<std::string>& environment) {
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string_view(*entry).starts_with("MORVANE_WINE_")) environment.emplace_back(*entry);
}


} // namespace

pid_t StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                   std::vector<std::string> environment, int input, int output, int error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);
    // A web server starts its programs with the default reaction to every
    // signal, whatever this test process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    ::sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::string executable = program;
    if (const char* launcher = Launcher()) {
        executable = launcher;
        argvStrings.insert(argvStrings.begin(), launcher);
        AddLauncherSettings(environment);
    }
    std::vector<char*> argv;
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& s : environment) envp.push_back(s.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    return child;
}

ProcessResult RunProcess(const ProcessRequest& request) {
    const int in = TempFileWith(request.input);
    const int out = EmptyTempFile();
    const int err = EmptyTempFile();
    int gone = -1; // the write end of a pipe whose read end is closed
    if (request.readerGone) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        ::close(ends[0]);
        gone = ends[1];
    }

    pid_t child = 0;
    try {
        child = StartProcess(request.program, request.arguments, request.environment, in,
                             request.readerGone ? gone : out, err);
    } catch (...) {
        if (gone >= 0) ::close(gone);
        throw;
    }
    if (gone >= 0) ::close(gone);
    ProcessResult result;
    int status = 0;
    // The child's peak resident set, read while it runs: the rusage of a
    // spawned child also counts the parent's memory at the time of the spawn.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.timeoutSeconds * TimeoutScale());
    for (;;) {
        result.peakRssKiB = std::max(result.peakRssKiB, PeakRssKiB(child));
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) break;
        if (request.timeoutSeconds > 0 && std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ::lseek(out, 0, SEEK_SET);
    ::lseek(err, 0, SEEK_SET);
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(in);
    ::close(out);
    ::close(err);
    return result;
}

long PeakRssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

TempFolder::TempFolder() {
    char name[] = "/tmp/morvane-test-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace testing_support

// Runs programs in turn, one run of each per round (the order alternating),
// and prints the median wall time and CPU time (user + system, as the kernel
// accounts them to the child) of each. Taking turns spreads the load of a
// busy machine evenly over the programs compared, and CPU time leaves out the
// time a run waits for a processor.
//
// Usage: alternate_runs ROUNDS COMMAND... (each COMMAND is a program and its
// arguments separated by blanks, run with this process's environment and
// stdout on /dev/null)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Times {
    std::vector<double> wall;
    std::vector<double> cpu;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<std::string> Words(const std::string& command) {
    std::vector<std::string> words;
    size_t start = 0;
    while ((start = command.find_first_not_of(' ', start)) != std::string::npos) {
        const size_t end = std::min(command.find(' ', start), command.size());
        words.push_back(command.substr(start, end - start));
        start = end;
    }
    return words;
}

bool RunOnce(const std::vector<std::string>& command, int devNull, Times& times) {
    std::vector<char*> arguments;
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return false;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    times.wall.push_back(wall.count());
    times.cpu.push_back(Seconds(usage.ru_utime) + Seconds(usage.ru_stime));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROUNDS COMMAND...\n", argv[0]);
        return 2;
    }
    const long rounds = std::strtol(argv[1], nullptr, 10);
    if (rounds < 1) {
        std::fprintf(stderr, "ROUNDS must be a positive number\n");
        return 2;
    }
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        std::perror("/dev/null");
        return 2;
    }
    const auto programs = static_cast<size_t>(argc - 2);
    std::vector<std::vector<std::string>> commands;
    for (size_t i = 0; i < programs; ++i) {
        commands.push_back(Words(argv[i + 2]));
        if (commands.back().empty()) {
            std::fprintf(stderr, "empty command\n");
            return 2;
        }
    }
    std::vector<Times> times(programs);
    for (long round = 0; round < rounds; ++round) {
        for (size_t turn = 0; turn < programs; ++turn) {
            const size_t i = round % 2 == 0 ? turn : programs - 1 - turn;
            if (!RunOnce(commands[i], devNull, times[i])) {
                std::fprintf(stderr, "%s failed\n", argv[i + 2]);
                return 1;
            }
        }
    }
    for (size_t i = 0; i < programs; ++i) {
        const double wall = Median(times[i].wall);
        const double cpu = Median(times[i].cpu);
        std::printf("%-40s wall %.3f ms (%.2fx)  cpu %.3f ms (%.2fx)\n", argv[i + 2], wall * 1e3,
                    wall / Median(times[0].wall), cpu * 1e3, cpu / Median(times[0].cpu));
    }
    return 0;
}

// Runs programs in turn, one run of each per round (the order alternating),
// and prints the median wall time and CPU time (user + system, as the kernel
// accounts them to the child) of each, and the highest peak resident memory
// of its runs. Taking turns spreads the load of a busy machine evenly over
// the programs compared, and CPU time leaves out the time a run waits for a
// processor. Ratios are to the first program.
//
// Usage: alternate_runs ROUNDS COMMAND...
// Each COMMAND is a program and its arguments separated by blanks, run with
// this process's environment. Within a COMMAND:
//   label=NAME   (leading) the name printed for it, instead of the command;
//   status=N     (leading) the exit status every run must end with (else 0);
//   <FILE        standard input from FILE, opened afresh for every run;
//   >FILE        standard output to FILE, emptied for every run (else /dev/null);
//   {round}      in any word, replaced by the number of the round (0, 1, ...).
// Output, one line per COMMAND:
//   NAME wall W ms (Rx)  cpu C ms (Rx)  peak RSS K KiB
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

struct Command {
    std::string label;
    int status = 0;
    std::string input;  // standard input, "" for this process's own
    std::string output; // standard output, "" for /dev/null
    std::vector<std::string> words;
};

struct Times {
    std::vector<double> wall;
    std::vector<double> cpu;
    long peakKiB = 0;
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

bool Parse(const std::string& text, Command& command) {
    command.label = text;
    std::vector<std::string> words = Words(text);
    size_t first = 0;
    for (; first < words.size(); ++first) {
        const std::string& word = words[first];
        if (word.starts_with("label=")) command.label = word.substr(6);
        else if (word.starts_with("status=")) command.status = std::atoi(word.c_str() + 7);
        else break;
    }
    for (size_t i = first; i < words.size(); ++i) {
        if (words[i].starts_with('<')) command.input = words[i].substr(1);
        else if (words[i].starts_with('>')) command.output = words[i].substr(1);
        else command.words.push_back(words[i]);
    }
    return !command.words.empty();
}

std::string WithRound(std::string word, long round) {
    const std::string mark = "{round}";
    for (size_t at; (at = word.find(mark)) != std::string::npos;) word.replace(at, mark.size(), std::to_string(round));
    return word;
}

// Opens the file a redirection names for one round; -1 when there is none or it cannot be opened.
int Open(const std::string& name, long round, int flags) {
    if (name.empty()) return -1;
    const std::string path = WithRound(name, round);
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) std::perror(path.c_str());
    return fd;
}

bool RunOnce(const Command& command, long round, int devNull, Times& times) {
    std::vector<std::string> words;
    for (const std::string& word : command.words) words.push_back(WithRound(word, round));
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const int input = Open(command.input, round, O_RDONLY);
    const int output = Open(command.output, round, O_WRONLY | O_CREAT | O_TRUNC);
    if ((!command.input.empty() && input < 0) || (!command.output.empty() && output < 0)) return false;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::dup2(output >= 0 ? output : devNull, STDOUT_FILENO);
        if (input >= 0) ::dup2(input, STDIN_FILENO);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    const bool waited = ::wait4(child, &status, 0, &usage) == child;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
    if (!waited) return false;
    times.wall.push_back(wall.count());
    times.cpu.push_back(Seconds(usage.ru_utime) + Seconds(usage.ru_stime));
    times.peakKiB = std::max(times.peakKiB, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != command.status) {
        std::fprintf(stderr, "%s ended with status %d (expected %d)\n", command.label.c_str(),
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1, command.status);
        return false;
    }
    return true;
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
    std::vector<Command> commands(programs);
    for (size_t i = 0; i < programs; ++i) {
        if (!Parse(argv[i + 2], commands[i])) {
            std::fprintf(stderr, "empty command\n");
            return 2;
        }
    }
    std::vector<Times> times(programs);
    for (long round = 0; round < rounds; ++round) {
        for (size_t turn = 0; turn < programs; ++turn) {
            const size_t i = round % 2 == 0 ? turn : programs - 1 - turn;
            if (!RunOnce(commands[i], round, devNull, times[i])) {
                std::fprintf(stderr, "%s failed\n", commands[i].label.c_str());
                return 1;
            }
        }
    }
    size_t width = 0;
    for (const Command& command : commands) width = std::max(width, command.label.size());
    for (size_t i = 0; i < programs; ++i) {
        const double wall = Median(times[i].wall);
        const double cpu = Median(times[i].cpu);
        std::printf("%-*s wall %.3f ms (%.2fx)  cpu %.3f ms (%.2fx)  peak RSS %ld KiB\n", static_cast<int>(width),
                    commands[i].label.c_str(), wall * 1e3, wall / Median(times[0].wall), cpu * 1e3,
                    cpu / Median(times[0].cpu), times[i].peakKiB);
    }
    return 0;
}

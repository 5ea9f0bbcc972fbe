// Runs the built executable as a web server would: a chosen environment,
// standard input from a file, standard output and error captured. With
// MORVANE_TEST_LAUNCHER set, every program is started through that launcher
// (the Windows run of the process tests: tests/windows/wine_launcher.sh).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
    std::string out;
    std::string err;
    int exitCode = -1;     // 128 + the signal's number when a signal ended it
    int signal = 0;        // the signal that ended it, 0 when it exited
    bool timedOut = false; // killed for running past ProcessRequest::timeoutSeconds
    long peakRssKiB = 0;   // the largest resident set seen while it ran (sampled every few ms)
};

struct ProcessRequest {
    std::string program;
    std::vector<std::string> arguments;   // after the program name
    std::vector<std::string> environment; // "NAME=value" entries, nothing else is passed
    std::string input;                    // standard input
    int timeoutSeconds = 0;               // when not 0, killed (SIGKILL) once it runs this long
    bool readerGone = false;              // standard output is a pipe whose reader has closed it
};

ProcessResult RunProcess(const ProcessRequest& request);

// Starts `program` with `arguments`, only `environment`, and its standard
// input, output and error on the given descriptors, with the default reaction
// to every signal, as a web server starts its programs; answers its pid.
pid_t StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                   std::vector<std::string> environment, int input, int output, int error);

// The peak resident set (VmHWM) of a running process, 0 once it is gone. Read
// it while the process runs: the rusage of a spawned child also counts the
// memory its parent had when it was spawned, whatever the child used.
long PeakRssKiB(pid_t pid);

// A fresh folder under the system's temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

void WriteTextFile(const std::string& path, const std::string& content);
std::string ReadTextFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeFolders(const std::string& path);

} // namespace testing_support

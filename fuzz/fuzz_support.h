// Shared pieces of the fuzz targets: a memory file standing in for the
// standard handles, the reset between runs, and checks on the error page.
#pragma once

#include "platform/std_io.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// A memory file, reused from run to run.
class MemoryFile {
public:
    explicit MemoryFile(const char* name);
    int fd() const { return fd_; }
    platform::Handle handle() const;
    // Empties the file and rewinds it.
    void Reset() const;
    // Empties the file, writes `content` and rewinds, ready to be read.
    void Fill(std::string_view content) const;
    // Everything written to the file.
    std::string Contents() const;

private:
    int fd_;
};

// The memory files the targets use as standard output and standard input.
const MemoryFile& Output();
const MemoryFile& Input();

// The whole content of the file at `path`; nothing when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Starts a fresh run (cgi::ResetRun) of the request made of `environment`
// ("name=value" entries), reading `input` and writing into `out`, emptied,
// which becomes the platform's standard output too.
void StartRun(const MemoryFile& out, std::vector<std::string> environment = {},
              platform::Handle input = platform::NoHandle);

// A new folder for the files a target makes, in memory (/dev/shm) where there
// is such a place: creating and deleting files there costs far less.
std::string MakeScratchFolder(const char* name);

// A scratch folder (see MakeScratchFolder) made the root of the emulated
// drives (MORVANE_ROOT) and removed when the process exits normally.
std::string MakeDrivesRoot(const char* name);

// Clears what a run left behind (cgi::ResetRun).
void EndRun();

// Aborts (a finding) with `what` when `condition` is false.
void Check(bool condition, const char* what);
void Check(bool condition, const std::string& what);

// The output of a run that ended early must be the error page: the header,
// the page lines, and no '<' or '>' but those of the page's own tags (data
// pasted into the page is HTML-escaped). Answers the label of the failing
// routine (the text between "<b>Function:</b>" and the next "<br>").
std::string CheckErrorPage(const std::string& page);

} // namespace fuzzing

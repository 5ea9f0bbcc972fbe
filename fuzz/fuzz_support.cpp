#include "fuzz/fuzz_support.h"

#include "cgi/output.h"
#include "cgi/request.h"
#include "cgi/run.h"
#include "platform/linux/descriptors.h"
#include "platform/std_io.h"
#include "tests/support/error_page.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzzing {

MemoryFile::MemoryFile(const char* name) : fd_(::memfd_create(name, 0)) {
    Check(fd_ >= 0, "memfd_create");
}

platform::Handle MemoryFile::handle() const { return platform::linux_io::HandleOf(fd_); }

void MemoryFile::Reset() const {
    Check(::ftruncate(fd_, 0) == 0, "ftruncate");
    Check(::lseek(fd_, 0, SEEK_SET) == 0, "lseek");
}

void MemoryFile::Fill(std::string_view content) const {
    Reset();
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = ::write(fd_, content.data() + done, content.size() - done);
        Check(written > 0, "write");
        done += static_cast<size_t>(written);
    }
    Check(::lseek(fd_, 0, SEEK_SET) == 0, "lseek");
}

std::string MemoryFile::Contents() const {
    std::string result;
    std::array<char, 65536> buffer{};
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), at);
        Check(got >= 0, "pread");
        if (got == 0) return result;
        result.append(buffer.data(), static_cast<size_t>(got));
        at += got;
    }
}

const MemoryFile& Output() {
    static const MemoryFile file("fuzz-stdout");
    return file;
}

const MemoryFile& Input() {
    static const MemoryFile file("fuzz-stdin");
    return file;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        Check(got >= 0, "read");
        if (got == 0) break;
        content.append(buffer.data(), static_cast<size_t>(got));
    }
    ::close(fd);
    return content;
}

void StartRun(const MemoryFile& out, std::vector<std::string> environment, platform::Handle input) {
    out.Reset();
    platform::SetStdHandle(platform::StdStream::Output, out.handle());
    cgi::ResetRun();
    cgi::CaptureRequest({std::move(environment), "C:\\cgi-bin\\MorvaneWWW.exe", input, out.handle()});
}

std::string MakeScratchFolder(const char* name) {
    // The run scripts name a folder they remove afterwards: libFuzzer ends
    // a timed run without running exit handlers.
    struct stat info {};
    const char* given = std::getenv("MORVANE_FUZZ_SCRATCH");
    const std::string base = given != nullptr && *given != '\0'                          ? given
                             : ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm"
                                                                                        : "/tmp";
    std::string folder = base + "/morvane-fuzz-" + name + "-XXXXXX";
    Check(::mkdtemp(folder.data()) != nullptr, "mkdtemp");
    return folder;
}

std::string MakeDrivesRoot(const char* name) {
    static std::string root;
    root = MakeScratchFolder(name);
    ::setenv("MORVANE_ROOT", root.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    });
    return root;
}

void EndRun() {
    cgi::FlushOutput();
    cgi::ResetRun();
    platform::SetReadSizeCap(0);
}

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Check(bool condition, const std::string& what) { Check(condition, what.c_str()); }

std::string CheckErrorPage(const std::string& page) {
    const std::string_view start = "Content-type: text/html\r\n\r\n<html><head><title>Error in ";
    Check(page.starts_with(start), "error page starts with the header and title:\n" + page.substr(0, 200));
    Check(page.ends_with("the administrator of this service.\r\n</body></html>\r\n"), "error page ends whole");
    Check(testing_support::PageWithoutItsTags(page).find_first_of("<>") == std::string::npos,
          "request data pasted into the error page unescaped");
    const std::string label = testing_support::PageFunction(page);
    Check(!label.empty(), "error page names the function");
    return label;
}

} // namespace fuzzing

// A floor of the file benchmark: the least a durable replacement of a file by
// a copy of another costs. The copy is made beside the target inside the
// kernel (copy_file_range), flushed to the disk, renamed over the target (its
// old version freed) and the folder flushed: the steps an update of the
// account file takes, without finding or changing anything.
//
// Usage: durable_replace SOURCE TARGET
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: durable_replace SOURCE TARGET\n");
        return 2;
    }
    const std::string target = argv[2];
    const std::string temporary = target + ".new";
    const int from = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    const int to = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    struct stat info {};
    if (from < 0 || to < 0 || ::fstat(from, &info) != 0) return 1;
    for (off_t left = info.st_size; left > 0;) {
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(left), 0);
        if (copied <= 0) return 1;
        left -= copied;
    }
    if (::fsync(to) != 0 || ::close(to) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) return 1;
    const std::string::size_type slash = target.rfind('/');
    const int folder = ::open(slash == std::string::npos ? "." : target.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY);
    return folder >= 0 && ::fsync(folder) == 0 ? 0 : 1;
}

// The least an upload decoder can do: copy standard input to a new file in
// reads and writes of BLOCK bytes (30000 by default, the window of the
// multipart decoder).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const long block = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 30000;
    if ((argc != 2 && argc != 3) || block < 1) {
        std::fprintf(stderr, "usage: copy_floor OUTPUT [BLOCK] < INPUT\n");
        return 2;
    }
    const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> buffer(static_cast<size_t>(block));
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            std::perror("read");
            return 1;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) {
                std::perror("write");
                return 1;
            }
            done += written;
        }
    }
    return ::close(out) == 0 ? 0 : 1;
}

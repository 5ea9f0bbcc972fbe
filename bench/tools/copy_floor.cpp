// The least an upload decoder with a 30000-byte window can do: copy standard
// input to a new file in 30000-byte reads and writes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: copy_floor OUTPUT < INPUT\n");
        return 2;
    }
    const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        std::perror(argv[1]);
        return 1;
    }
    static char buffer[30000];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            std::perror("read");
            return 1;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(out, buffer + done, static_cast<size_t>(got - done));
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

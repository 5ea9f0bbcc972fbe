// The floor of a url-encoded POST as a whole process: reads CONTENT_LENGTH
// bytes of body from standard input into one buffer (in 64 KiB reads, as the
// request layer does), decodes them in place with LeanDecode and writes a
// response header and the number of distinct names. Fails (status 1) on a
// short body, a pair without '=' or a bad escape.
#include "bench/tools/urlencoded_floor.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main() {
    const char* lengthText = std::getenv("CONTENT_LENGTH");
    const long length = lengthText != nullptr ? std::strtol(lengthText, nullptr, 10) : 0;
    if (length < 0) return 1;
    char* body = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (body == nullptr) return 1;
    size_t filled = 0;
    while (filled < static_cast<size_t>(length)) {
        size_t chunk = static_cast<size_t>(length) - filled;
        if (chunk > 65536) chunk = 65536;
        const ssize_t got = ::read(STDIN_FILENO, body + filled, chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 1;
        filled += static_cast<size_t>(got);
    }
    urlencoded_floor::FillHexTable();
    const long fields = urlencoded_floor::LeanDecode(body, filled);
    std::free(body);
    if (fields < 0) return 1;
    char response[128];
    const int size = std::snprintf(response, sizeof response, "Content-type: text/html\r\n\r\n%ld fields\r\n", fields);
    return ::write(STDOUT_FILENO, response, static_cast<size_t>(size)) == size ? 0 : 1;
}

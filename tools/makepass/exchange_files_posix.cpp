// The password program's system services on Linux and other POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/makepass/exchange_files.h"

namespace makepass {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::string ReadFileStart(std::string_view name, std::size_t limit, std::string& bytes) {
    const int fd = ::open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrnoText();
    bytes.resize(limit);
    std::size_t got = 0;
    std::string error;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = ErrnoText();
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return error;
}

std::string FillRandom(std::span<unsigned char> bytes) {
    return ::getentropy(bytes.data(), bytes.size()) == 0 ? std::string() : ErrnoText();
}

std::string PublishFile(std::string_view name, std::string_view content) {
    std::string temp(name.substr(0, name.rfind('.')));
    temp += ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return ErrnoText();
    std::string error;
    if (!WriteAll(fd, content) || ::fsync(fd) != 0) error = ErrnoText();
    if (::close(fd) != 0 && error.empty()) error = ErrnoText();
    if (error.empty() && ::rename(temp.c_str(), std::string(name).c_str()) != 0) error = ErrnoText();
    if (!error.empty()) ::unlink(temp.c_str());
    return error;
}

} // namespace makepass

// makepass: the password program of MorvaneWWW.
//
// Started with no arguments in the folder that holds the exchange files, it
// reads the first line of clear.txt (the clear password) and writes
// encrypt.txt holding its hash in crypt(3) form, made with libcrypt's
// preferred method and a fresh random salt, followed by CR LF. encrypt.txt is
// written under a temporary name and renamed into place, so whoever polls for
// it never sees a partial line. Exit status 0 when encrypt.txt is in place.
#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// No password of a sane length is longer; a longer first line is refused.
constexpr size_t MaxPasswordLength = CRYPT_MAX_PASSPHRASE_SIZE - 1;

bool ReadFirstLine(const char* path, std::string& line) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    bool ended = false;
    while (!ended) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\r' || buffer[i] == '\n') {
                ended = true;
                break;
            }
            line += buffer[i];
        }
        if (line.size() > MaxPasswordLength) break;
    }
    ::close(fd);
    return line.size() <= MaxPasswordLength;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

bool PublishAnswer(const std::string& hash) {
    char temp[] = "encrypt.XXXXXX";
    const int fd = ::mkstemp(temp);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, hash + "\r\n") && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp, "encrypt.txt") != 0) {
        ::unlink(temp);
        return false;
    }
    return true;
}

} // namespace

int main() {
    std::string password;
    if (!ReadFirstLine("clear.txt", password)) {
        std::fputs("makepass: cannot read a password from clear.txt\n", stderr);
        return 1;
    }

    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt) == nullptr) {
        std::fprintf(stderr, "makepass: no salt: %s\n", std::strerror(errno));
        return 1;
    }
    const auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_rn(password.c_str(), salt, data.get(), sizeof *data);
    if (hash == nullptr || hash[0] == '*') {
        std::fprintf(stderr, "makepass: cannot hash: %s\n", std::strerror(errno));
        return 1;
    }
    if (!PublishAnswer(hash)) {
        std::fprintf(stderr, "makepass: cannot write encrypt.txt: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

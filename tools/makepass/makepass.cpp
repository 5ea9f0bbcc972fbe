// makepass: the password program of MorvaneWWW.
//
// Started with no arguments in the folder that holds the exchange files, it
// reads the first line of clear.txt (the clear password) and writes
// encrypt.txt holding its hash in crypt(3) form, made with libcrypt's
// preferred method and a fresh random salt, followed by CR LF. encrypt.txt is
// written under a temporary name and renamed into place, so whoever polls for
// it never sees a partial line. Exit status 0 when encrypt.txt is in place.
//
// The salt's random bytes come from the system (exchange_files.h) and are
// handed to libcrypt, which then needs no source of its own.
#include <crypt.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tools/makepass/exchange_files.h"

namespace {

// No password of a sane length is longer; a longer first line is refused.
constexpr std::size_t MaxPasswordLength = CRYPT_MAX_PASSPHRASE_SIZE - 1;

// What libcrypt itself draws for a salt of its preferred method.
constexpr std::size_t SaltRandomBytes = 16;

int Fail(const char* what, const std::string& why) {
    std::fprintf(stderr, "makepass: %s: %s\n", what, why.c_str());
    return 1;
}

} // namespace

int main() {
    // One byte past the longest password tells a line that is too long.
    std::string start;
    if (const auto error = makepass::ReadFileStart("clear.txt", MaxPasswordLength + 1, start); !error.empty())
        return Fail("cannot read a password from clear.txt", error);
    const std::size_t lineEnd = start.find_first_of("\r\n");
    if (lineEnd == std::string::npos && start.size() > MaxPasswordLength)
        return Fail("cannot read a password from clear.txt", "its first line is too long");
    const std::string password = start.substr(0, lineEnd);

    std::array<unsigned char, SaltRandomBytes> random{};
    if (const auto error = makepass::FillRandom(random); !error.empty())
        return Fail("no random bytes for the salt", error);
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn(nullptr, 0, reinterpret_cast<const char*>(random.data()), static_cast<int>(random.size()),
                         salt, sizeof salt) == nullptr)
        return Fail("no salt", std::strerror(errno));

    const auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_rn(password.c_str(), salt, data.get(), sizeof *data);
    if (hash == nullptr || hash[0] == '*') return Fail("cannot hash", std::strerror(errno));

    if (const auto error = makepass::PublishFile("encrypt.txt", std::string(hash) + "\r\n"); !error.empty())
        return Fail("cannot write encrypt.txt", error);
    return 0;
}

// checkpass HASH: exit status 0 when the password on standard input (its
// first line) gives HASH through crypt(3), 1 when it does not, 2 on bad use.
// The tests use it to check what the password program stored.
#include <crypt.h>

#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: checkpass HASH < password\n";
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    const auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_rn(password.c_str(), argv[1], data.get(), sizeof *data);
    return hash != nullptr && hash[0] != '*' && std::string(hash) == argv[1] ? 0 : 1;
}

// The exchange with the password program: the clear password goes into
// clear.txt, the program (makepass.pif) is started, and its answer is the
// first line of encrypt.txt.
#pragma once

#include "platform/file_lock.h"

#include <chrono>
#include <string>
#include <string_view>

namespace accounts {

inline constexpr std::string_view ClearFile = "c:\\morvanewww\\clear.txt";
inline constexpr std::string_view EncryptFile = "c:\\morvanewww\\encrypt.txt";
inline constexpr std::string_view PasswordProgram = "c:\\morvanewww\\makepass.pif";
// Held by every update from the removal of stale exchange files to their
// final removal, so that two updates never share the fixed exchange files.
inline constexpr std::string_view ExchangeLockFile = "c:\\morvanewww\\exchange.lck";

// How long an update waits for the password program's answer.
inline constexpr std::chrono::seconds PasswordProgramWait{10};

// The exchange of one update: takes the exchange lock, removes stale exchange
// files, and on leaving removes them again (whether the update completed or
// failed, so that no clear password stays on disk), then lets go of the lock.
// A run told to stop by SIGTERM, SIGINT or SIGHUP removes clear.txt as it ends.
class PasswordExchange {
public:
    PasswordExchange();
    ~PasswordExchange();
    PasswordExchange(const PasswordExchange&) = delete;
    PasswordExchange& operator=(const PasswordExchange&) = delete;

    // Has the password program encrypt `password`; answers the first line of
    // its encrypt.txt. An answer in modular crypt form that libcrypt finds to
    // be the hash of another password (a late answer to an earlier update) is
    // removed and the wait goes on. Raises a Failure when the program gives no
    // answer of its own within PasswordProgramWait, an empty one, or one that
    // is no hash (not in modular crypt form, "$" first, or holding what no
    // value of the account file may hold): it would be stored as the password.
    std::string Encrypt(std::string_view password);

private:
    platform::ExclusiveLock lock_;
};

// Deletes clear.txt and encrypt.txt where they exist; clear.txt is no longer
// removed on termination after that.
void RemoveExchangeFiles();

} // namespace accounts

#include "accounts/password.h"

#include "accounts/keys.h"
#include "accounts/rules.h"
#include "platform/errors.h"
#include "platform/file_slots.h"
#include "platform/file_system.h"
#include "platform/password_hash.h"
#include "platform/program_start.h"
#include "platform/temporary_files.h"

#include <thread>

namespace accounts {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds PollPause{10};
// encrypt.txt counts as complete once it is longer than this.
constexpr int32_t CompleteLength = 10;

[[noreturn]] void NoAnswer(std::string_view what) {
    throw platform::Failure(platform::ERR_DEVICE_IO,
                            "The password program " + std::string(what) + "; nothing was written");
}

// Tests `ready` until it holds, pausing briefly between tests, until `deadline`.
template <class Ready>
bool PollUntil(Clock::time_point deadline, Ready&& ready) {
    for (;;) {
        if (ready()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(PollPause);
    }
}

// False when `answer` (a hash in modular crypt form, "$id$...") is the hash
// of some other password than `password`. A hash in a form libcrypt does not
// know cannot be checked and counts as the program's own.
bool AnswersFor(std::string_view password, const std::string& answer) {
    return platform::HashMatches(password, answer).value_or(true);
}

void RemoveIfNamed(std::string_view path, std::string_view name) {
    // The test spells the folder "C:" and the delete "c:": the mapping ignores the case of the drive.
    if (platform::Dir(path) == name) platform::Kill(path);
}

} // namespace

void RemoveExchangeFiles() {
    // Removed and no longer removed on termination in one step.
    if (platform::Dir(ClearFile) == "clear.txt") platform::KillTemporary(ClearFile);
    RemoveIfNamed(EncryptFile, "encrypt.txt");
}

PasswordExchange::PasswordExchange() : lock_(ExchangeLockFile) { RemoveExchangeFiles(); }

PasswordExchange::~PasswordExchange() {
    try {
        RemoveExchangeFiles();
    } catch (const platform::Failure&) {
        // Nothing more can be done here; the next update removes them first thing.
    }
}

std::string PasswordExchange::Encrypt(std::string_view password) {
    // The clear password is removed even when the run is told to stop (the
    // web server's SIGTERM when the client leaves) while it waits.
    const int16_t out = platform::FreeFile();
    platform::OpenOutputTemporary(out, ClearFile);
    platform::PrintLine(out, password);
    platform::CloseSlot(out);

    platform::StartProgram(PasswordProgram, platform::WINDOW_NORMAL);

    const Clock::time_point deadline = Clock::now() + PasswordProgramWait;
    const std::string seconds = std::to_string(PasswordProgramWait.count());
    bool foreignAnswer = false;
    for (;;) {
        if (!PollUntil(deadline, [] { return platform::Dir(EncryptFile) == "encrypt.txt"; }))
            NoAnswer(foreignAnswer ? "answered only for another password within " + seconds + " seconds"
                                   : "made no encrypt.txt within " + seconds + " seconds");
        if (!PollUntil(deadline, [] { return platform::FileLen(EncryptFile) > CompleteLength; }))
            NoAnswer("left encrypt.txt incomplete for " + seconds + " seconds");

        const int16_t in = platform::FreeFile();
        platform::OpenForInput(in, EncryptFile);
        std::string encrypted;
        platform::LineInput(in, encrypted);
        platform::CloseSlot(in);
        // An empty first line would leave the old password in place while the page reported success.
        if (encrypted.empty()) NoAnswer("answered an empty first line in encrypt.txt");
        // Anything else that is no hash (an error message, the clear password
        // itself) would be stored as the account's password.
        if (!encrypted.starts_with('$') || HoldsLineBreakOrNul(encrypted) || encrypted.size() > LongestValue)
            NoAnswer("answered something that is not a password hash in encrypt.txt");
        if (AnswersFor(password, encrypted)) return encrypted;
        // The late answer of a program started by an earlier update that was killed or
        // gave up waiting: storing it would give this account that update's password.
        foreignAnswer = true;
        RemoveIfNamed(EncryptFile, "encrypt.txt");
    }
}

} // namespace accounts

#include "cli/console.h"

#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/std_io.h"

namespace cli {
namespace {

bool utf8 = false;

constexpr size_t LongestInputLine = 65536;

} // namespace

void UseUtf8(bool on) { utf8 = on; }
bool UsesUtf8() { return utf8; }

void Out(std::string_view bytes) {
    platform::WriteFile(platform::GetStdHandle(platform::StdStream::Output), bytes.data(), bytes.size());
}

void Error(std::string_view bytes) {
    platform::WriteFile(platform::GetStdHandle(platform::StdStream::Error), bytes.data(), bytes.size());
}

std::string Shown(std::string_view stored) { return utf8 ? platform::code_page::Utf8FromAnsi(stored) : std::string(stored); }

std::string Stored(std::string_view given, std::string_view what) {
    if (!utf8) return std::string(given);
    std::string unheld;
    if (std::optional<std::string> ansi = platform::code_page::AnsiFromUtf8(given, &unheld)) return *ansi;
    throw platform::Failure(platform::ERR_INVALID_ARGUMENT,
                            std::string(what) + " holds \"" + unheld +
                                "\", which the account file's code page cannot hold (or which is no UTF-8)");
}

std::string ReadInputLine() {
    std::string line;
    char byte = 0;
    const platform::Handle input = platform::GetStdHandle(platform::StdStream::Input);
    while (platform::ReadFile(input, &byte, 1) == 1 && byte != '\n') {
        if (line.size() == LongestInputLine)
            throw platform::Failure(platform::ERR_INVALID_ARGUMENT,
                                    "The line read from standard input is longer than " + std::to_string(LongestInputLine) + " bytes");
        line += byte;
    }
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) {
        if (!list.empty()) list += ", ";
        list += item;
    }
    return list;
}

void PrintChange(const accounts::AccountChange& change) {
    Out(change.Action + " " + Shown(change.Account) + (change.ChangedKeys.empty() ? "" : ": " + Joined(change.ChangedKeys)) + "\n");
}

} // namespace cli

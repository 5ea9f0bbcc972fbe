#include "cli/run.h"

#include "accounts/audit_log.h"
#include "accounts/installation.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/native_files.h"
#include "platform/program_arguments.h"

#include <map>

namespace cli {
namespace {

constexpr std::string_view UsageText =
    "usage: morvane-accounts [--config FILE | --file ACCOUNTFILE] [--encoding utf-8] COMMAND ...\n"
    "  list [--find TEXT] [--format text|csv|json]\n"
    "  show NAME [--format text|json]\n"
    "  add NAME [KEY=VALUE ...] [--password-stdin]\n"
    "  set NAME KEY=VALUE ... [--password-stdin]\n"
    "  enable NAME... | disable NAME... | delete NAME...\n"
    "  export [--format csv|json] [--output FILE] [--with-passwords]\n"
    "  import FILE [--format csv|json] [--dry-run]\n"
    "  history [--limit N] | backups | restore BACKUP [--dry-run]\n"
    "  check\n";

using Command = int (*)(const Words&);

const std::map<std::string, Command, std::less<>> Commands{
    {"list", List},       {"show", Show},       {"add", Add},         {"set", Set},         {"enable", Enable},
    {"disable", Disable}, {"delete", Delete},   {"export", Export},   {"import", Import},   {"history", History},
    {"backups", Backups}, {"restore", Restore}, {"check", Check},
};

// A path the command line was given, as the program's services name it.
std::string ProgramPath(const std::string& given, std::string_view option) {
    const std::optional<std::string> path = platform::ProgramPathOf(given);
    if (!path) throw Usage(std::string(option) + " " + given + " lies outside the drives the program sees (MORVANE_ROOT)");
    return *path;
}

// The installation the global options name: the configuration file's (the
// usual one, or --config's), or with --file that file as the account file.
accounts::Installation InstallationOf(const std::optional<std::string>& config, const std::optional<std::string>& file) {
    if (config && file) throw Usage("--config and --file name the account file both: give one");
    if (config) {
        const std::string path = ProgramPath(*config, "--config");
        if (platform::Dir(path).empty())
            throw platform::Failure(platform::ERR_FILE_NOT_FOUND, "There is no configuration file " + path);
        return accounts::ReadInstallation(path);
    }
    accounts::Installation installation = accounts::ReadInstallation();
    if (file) {
        const std::string path = ProgramPath(*file, "--file");
        const size_t slash = path.find_last_of("\\/");
        if (slash == std::string::npos || slash + 1 == path.size()) throw Usage("--file names no file: " + *file);
        installation.AccountDir = path.substr(0, slash + 1);
        installation.FileName = path.substr(slash + 1);
    }
    return installation;
}

// Whether the global options before the command ask for UTF-8 (they are ASCII in any encoding).
bool AsksForUtf8(const std::vector<std::string>& words) {
    for (size_t at = 0; at < words.size() && words[at].starts_with("--"); ++at) {
        if (words[at] == "--encoding" && at + 1 < words.size()) return words[at + 1] == "utf-8";
        if (words[at] == "--config" || words[at] == "--file") ++at;
    }
    return false;
}

} // namespace

int RunProcess(int argc, char** argv) {
    std::vector<std::string> arguments;
    try {
        const bool utf8 = AsksForUtf8(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        arguments = platform::ProgramArguments(argc, argv, utf8 ? platform::ArgumentText::Utf8 : platform::ArgumentText::CodePage);
    } catch (const platform::Failure& failure) {
        Error("morvane-accounts: " + failure.description + "\n");
        return Refused;
    }
    return Run(arguments);
}

int Run(const std::vector<std::string>& arguments) {
    try {
        // The global options, up to the command.
        size_t at = 0;
        std::optional<std::string> config;
        std::optional<std::string> file;
        std::string encoding;
        const auto value = [&](std::string_view option) {
            if (at + 1 >= arguments.size()) throw Usage(std::string(option) + " needs a value");
            return arguments[++at];
        };
        for (; at < arguments.size() && arguments[at].starts_with("--"); ++at) {
            if (arguments[at] == "--config") config = value("--config");
            else if (arguments[at] == "--file") file = value("--file");
            else if (arguments[at] == "--encoding") encoding = value("--encoding");
            else if (arguments[at] == "--help") {
                Out(UsageText);
                return Done;
            } else throw Usage("unknown option " + arguments[at]);
        }
        if (!encoding.empty() && encoding != "utf-8") throw Usage("unknown encoding " + encoding + " (utf-8 is known)");
        if (at == arguments.size()) throw Usage("no command");
        const auto command = Commands.find(arguments[at]);
        if (command == Commands.end()) throw Usage("unknown command " + arguments[at]);
        UseUtf8(encoding == "utf-8");
        accounts::UseInstallation(InstallationOf(config, file));
        // The audit log names the system account that runs the command, from here.
        accounts::UseActor({platform::AccountName(), "local"});
        return command->second(Words(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end()));
    } catch (const Usage& usage) {
        Error("morvane-accounts: " + std::string(usage.what()) + "\n" + std::string(UsageText));
        return UsageError;
    } catch (const platform::Failure& failure) {
        // A refusal of what was asked says why; a failure of the system also gives its number.
        if (failure.number == platform::ERR_INVALID_ARGUMENT) Error("morvane-accounts: " + failure.description + "\n");
        else Error("morvane-accounts: " + std::to_string(failure.number) + " - " + failure.description + "\n");
        return Refused;
    } catch (const std::bad_alloc&) {
        Error("morvane-accounts: out of memory\n");
        return Refused;
    }
}

} // namespace cli

// export and import.
#include "accounts/account.h"
#include "accounts/export.h"
#include "accounts/import.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/json.h"
#include "cli/run.h"
#include "platform/errors.h"
#include "platform/native_files.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace cli {
namespace {

using namespace accounts;

// Where an export goes: standard output, or a file named by the system's path.
class Destination {
public:
    explicit Destination(const std::optional<std::string>& path) {
        if (path) file_ = std::make_unique<platform::NativeOutput>(*path);
    }
    void Write(std::string_view bytes) {
        if (file_) file_->Write(bytes);
        else Out(bytes);
    }
    void Close() {
        if (file_) file_->Close();
    }

private:
    std::unique_ptr<platform::NativeOutput> file_;
};

} // namespace

int Export(const Words& words) {
    const Arguments arguments(words, {"--format", "--output"}, {"--with-passwords"});
    const std::string format = arguments.Value("--format").value_or("csv");
    if (format != "csv" && format != "json") throw Usage("unknown format " + format);
    if (arguments.Words().size() > 1) throw Usage("export takes no account names");
    const bool passwords = arguments.Flag("--with-passwords");
    Destination destination(arguments.Value("--output"));
    std::string out;
    if (format == "csv") {
        AppendExportHeader(out, passwords);
    } else {
        out = "[";
    }
    bool first = true;
    ForEachAccount([&](const Account& account) {
        if (format == "json") {
            out += first ? "\n" : ",\n";
            out += json::AccountObject(account, passwords);
        } else if (UsesUtf8()) {
            // The quoting turns on ASCII characters alone, which the conversion keeps.
            std::string record;
            AppendExportRecord(record, account, passwords);
            out += Shown(record);
        } else {
            AppendExportRecord(out, account, passwords);
        }
        first = false;
        if (out.size() >= (1 << 18)) {
            destination.Write(out);
            out.clear();
        }
        return true;
    });
    if (format == "json") out += first ? "]\n" : "\n]\n";
    destination.Write(out);
    destination.Close();
    return Done;
}

int Import(const Words& words) {
    const Arguments arguments(words, {"--format"}, {"--dry-run"});
    if (arguments.Words().size() != 2) throw Usage("import takes one file");
    const std::string& path = arguments.Words()[1];
    const std::string text = platform::ReadNativeFile(path);
    std::string format = arguments.Value("--format").value_or("");
    if (format.empty()) {
        // A JSON list starts with "[" (after blanks); anything else is taken for CSV.
        const size_t first = text.find_first_not_of(" \t\r\n");
        format = path.ends_with(".json") || (first != std::string::npos && text[first] == '[') ? "json" : "csv";
    }
    if (format != "csv" && format != "json") throw Usage("unknown format " + format);
    const ImportTable table = format == "json" ? json::TableFromJson(text) : TableFromCsv(Stored(text, "The file"));
    const ImportPlan plan = arguments.Flag("--dry-run") ? PreviewImport(table) : CommitImport(table);
    for (const RefusedRow& row : plan.Refused)
        Error("refused: " + std::string(format == "json" ? "item " : "line ") + std::to_string(row.Number) + ", " +
              (row.Name.empty() ? "(no name)" : Shown(row.Name)) + ": " + row.Reason + "\n");
    if (!plan.Refused.empty()) {
        Error("nothing was imported: " + std::to_string(plan.Refused.size()) + (plan.Refused.size() == 1 ? " row is" : " rows are") +
              " refused\n");
        return Refused;
    }
    size_t added = 0;
    for (const AccountChange& change : plan.Changes) {
        if (change.Action == "add") ++added;
        PrintChange(change);
    }
    Out(std::string(arguments.Flag("--dry-run") ? "would add " : "added ") + std::to_string(added) + ", " +
        (arguments.Flag("--dry-run") ? "change " : "changed ") + std::to_string(plan.Changes.size() - added) + ", " +
        std::to_string(plan.Unchanged) + " unchanged\n");
    return Done;
}

} // namespace cli

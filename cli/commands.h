// The commands of morvane-accounts, each given the words after its name;
// each answers the exit status (cli/run.h), raising a Failure when the core
// refuses, or Usage for a usage error.
#pragma once

#include <string>
#include <vector>

namespace cli {

using Words = std::vector<std::string>;

int List(const Words& words);    // list [--find TEXT] [--format text|csv|json]
int Show(const Words& words);    // show NAME [--format text|json]
int Add(const Words& words);     // add NAME [KEY=VALUE ...] [--password-stdin]
int Set(const Words& words);     // set NAME KEY=VALUE ... [--password-stdin]
int Enable(const Words& words);  // enable NAME...
int Disable(const Words& words); // disable NAME...
int Delete(const Words& words);  // delete NAME...
int Export(const Words& words);  // export [--format csv|json] [--output FILE] [--with-passwords]
int Import(const Words& words);  // import FILE [--format csv|json] [--dry-run]
int History(const Words& words); // history [--limit N]
int Backups(const Words& words); // backups
int Restore(const Words& words); // restore BACKUP [--dry-run]
int Check(const Words& words);   // check

} // namespace cli

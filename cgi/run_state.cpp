/*
 * Defines the single RunState object that holds a run's state, and binds each read-only name the
 * headers declare to one of its members. Because every name refers into this one object, it still
 * reads correctly after ResetRun.
 */
#include "cgi/run_state.h"

#include "cgi/accept_types.h"
#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/output.h"
#include "cgi/run.h"

namespace cgi {

RunState run;

// Assigning a new state keeps the object at the same address, so the bound names stay valid;
// pending output is dropped unwritten.
void ResetRun() { run = RunState{}; }

// The read-only names of the parts of the state, bound once and for all.
constinit const platform::Handle& StdIn = run.StdIn;
constinit const platform::Handle& StdOut = run.StdOut;
constinit const RequestRecord& Request = run.Request;
constinit const CountedTable<NameValue>& ExtraHeaders = run.ExtraHeaders;
constinit const bool& HeaderSent = run.HeaderSent;
constinit const std::string& ErrorFunction = run.ErrorFunction;
constinit const std::string& ErrorInfo = run.ErrorInfo;
// Unlike the names around it, this one binds to what the table's Entries() returns, not to the
// member itself.
constinit const CountedTable<FormField>& FormFields = run.FormFields.Entries();
constinit const CountedTable<NameValue>& AcceptTypes = run.AcceptTypes;
constinit const int32_t& BytesRemaining = run.BytesRemaining;
constinit const std::string& Boundary = run.Boundary;
constinit const std::string& TempDir = run.TempDir;
constinit const int16_t& TempCounter = run.TempCounter;
constinit const std::string& TempPath = run.TempPath;
constinit const int16_t& TempFileNo = run.TempFileNo;
constinit const CountedTable<FileField>& FileFields = run.FileFields;

} // namespace cgi

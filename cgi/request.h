// The request record: the CGI variables of the run, captured from the
// process environment, or from a list a caller builds.
#pragma once

#include "cgi/counted_table.h"
#include "platform/std_io.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cgi {

struct RequestRecord {
    std::string ServerSoftware;
    std::string ServerName;
    int16_t ServerPort = 0;
    std::string ServerProtocol;
    std::string GatewayInterface;
    std::string RequestMethod;
    bool KeepAlive = false;
    std::string PathInfo;
    std::string PathTranslated;
    std::string ExePath;
    std::string QueryString;
    std::string Referer;
    std::string UserAgent;
    std::string HttpHost;
    std::string RemoteAddr;
    std::string ContentType;
    int32_t ContentLength = 0;
    std::string HttpAccept;
    std::string EnvPath;
    std::string SystemRoot;
    std::string AcceptLanguage;
};

// The run's request, read-only: GetEnvironmentVariables fills it, Initialize
// adds ExePath (and WebSiteAccept may replace HttpAccept).
extern const RequestRecord& Request;

// Every environment entry of the run, in environment order, with its raw value.
extern const CountedTable<NameValue>& ExtraHeaders;
inline int16_t HeaderCount() { return ExtraHeaders.Count(); }

// The run's standard input and output, taken when the request is.
extern const platform::Handle& StdIn;
extern const platform::Handle& StdOut;

// A request given as a plain list instead of by the process: what tests,
// fuzz targets and any host that runs no process per request serve.
struct RequestSource {
    std::vector<std::string> environment;     // "name=value" entries, in order; an empty one ends the list
    std::string exePath;                      // what ExePath reads
    platform::Handle input = platform::NoHandle;  // what StdIn reads
    platform::Handle output = platform::NoHandle; // where StdOut writes
};

// Captures the process environment, entry by entry from the first: StoreHeader
// for every entry, then the matching field of Request with its treatment. An
// empty entry ends the list; an entry without "=", a 32768th entry and a
// SERVER_PORT or CONTENT_LENGTH that is no number of its field's range end the
// run with the error page labelled "GetEnvironmentVariables" (ExePath still empty).
void GetEnvironmentVariables();

// The same for the entries of a list.
void GetEnvironmentVariables(std::span<const std::string> entries);

// The request start-up of a run served from `source` instead of the process:
// StdIn and StdOut, the environment as GetEnvironmentVariables captures it,
// then ExePath. The run's state is not reset first (cgi::ResetRun does that).
void CaptureRequest(const RequestSource& source);

// Appends (name, value) to ExtraHeaders; ERR_OVERFLOW past 32767 entries.
void StoreHeader(std::string_view name, std::string_view value);

// The value of the first entry of ExtraHeaders whose name equals `name`
// without regard to ASCII case; "" when there is none.
std::string FindExtraHeader(std::string_view name);

} // namespace cgi

/*
 * Fills run.Request and run.ExtraHeaders from the CGI variables of the process environment or of a
 * caller's list. CaptureEntries takes the entries in order from number 1 until an empty one and
 * splits each at its first "=". It appends every entry raw to ExtraHeaders, and StoreIntoRequest
 * then sets the field whose name matches without regard to case. CaptureRequest sets the handles
 * before the capture and ExePath after it.
 */
#include "cgi/request.h"

#include "cgi/error_page.h"
#include "cgi/run_state.h"
#include "cgi/text.h"
#include "platform/environment.h"

#include <algorithm>
#include <limits>

namespace cgi {
namespace {

// Backslashes become "/", then one trailing "/" goes.
std::string AsUrlPath(std::string_view value) {
    // For example, "C:\site\" becomes "C:/site/" and then "C:/site"; only one slash goes, so "a//"
    // ends as "a/".
    std::string path(value);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

void StoreIntoRequest(std::string_view name, std::string_view value) {
    RequestRecord& r = run.Request;
    // A length check settles most comparisons, and no folded copy of the name is made.
    const auto is = [name](std::string_view upperName) { return EqualsIgnoringCase(name, upperName); };
    // Each name is a plain assignment, so a repeated name keeps its last value; HTTP_HOST and HOST
    // both set HttpHost, and the later one in environment order wins. KeepAlive only ever turns
    // on: once either header matches, later entries cannot clear it.
    if (is("SERVER_SOFTWARE")) r.ServerSoftware = value;
    else if (is("SERVER_NAME")) r.ServerName = value;
    else if (is("SERVER_PORT")) r.ServerPort = ToInt16(value);
    else if (is("SERVER_PROTOCOL")) r.ServerProtocol = value;
    else if (is("GATEWAY_INTERFACE")) r.GatewayInterface = value;
    else if (is("REQUEST_METHOD")) r.RequestMethod = value;
    else if (is("HTTP_CONNECTION")) r.KeepAlive = r.KeepAlive || LowerCase(value) == "keep_alive";
    else if (is("HTTP_KEEP_ALIVE")) r.KeepAlive = r.KeepAlive || LowerCase(value) == "yes";
    else if (is("PATH_INFO")) r.PathInfo = AsUrlPath(value);
    else if (is("PATH_TRANSLATED")) r.PathTranslated = AsUrlPath(value);
    else if (is("QUERY_STRING")) r.QueryString = value;
    else if (is("HTTP_REFERER")) r.Referer = value;
    else if (is("HTTP_USER_AGENT")) r.UserAgent = value;
    else if (is("HTTP_HOST") || is("HOST")) r.HttpHost = value;
    else if (is("REMOTE_ADDR")) r.RemoteAddr = value;
    else if (is("CONTENT_TYPE")) r.ContentType = value;
    else if (is("CONTENT_LENGTH")) r.ContentLength = ToInt32(value);
    else if (is("HTTP_ACCEPT")) r.HttpAccept = value;
    else if (is("PATH")) r.EnvPath = value;
    else if (is("SYSTEMROOT")) r.SystemRoot = value;
    else if (is("HTTP_ACCEPT_LANGUAGE") || is("ACCEPT_LANGUAGE")) r.AcceptLanguage = value;
}

// Captures the entries that `entryAt` gives for n = 1, 2, 3 and so on ("" past the last).
template <class EntryAt>
void CaptureEntries(EntryAt&& entryAt) {
    Guarded("GetEnvironmentVariables", [&] {
        // The entries are numbered by a 16-bit count: a 32768th entry is an
        // overflow, never a wrap.
        for (int32_t n = 1;; ++n) {
            const std::string_view entry = entryAt(n);
            if (entry.empty()) break;
            // The test comes after the empty check, so exactly 32767 entries pass, and only a
            // non-empty 32768th entry raises.
            if (n > std::numeric_limits<int16_t>::max()) platform::Raise(platform::ERR_OVERFLOW);
            // The split is at the first "=": "QUERY_STRING=a=b" gives the name QUERY_STRING and
            // the value "a=b".
            const size_t equals = entry.find('=');
            if (equals == std::string::npos) platform::Raise(platform::ERR_INVALID_ARGUMENT);
            const std::string_view name = entry.substr(0, equals);
            const std::string_view value = entry.substr(equals + 1);
            // The entry is stored before its field is set, so an entry whose number fails to
            // convert is already in ExtraHeaders when the run ends.
            StoreHeader(name, value);
            StoreIntoRequest(name, value);
        }
    });
}

} // namespace

void GetEnvironmentVariables() { CaptureEntries(platform::EnvironmentEntry); }

void GetEnvironmentVariables(std::span<const std::string> entries) {
    CaptureEntries([entries](int32_t n) {
        // n counts from 1, so entry n is entries[n - 1]; past the end an empty view ends the
        // capture, and so does an empty string within the list.
        return static_cast<size_t>(n) <= entries.size() ? std::string_view(entries[static_cast<size_t>(n - 1)])
                                                        : std::string_view();
    });
}

void CaptureRequest(const RequestSource& source) {
    // The handles are set before the capture, so anything written while it runs goes to
    // source.output.
    run.StdIn = source.input;
    run.StdOut = source.output;
    GetEnvironmentVariables(source.environment);
    // It is set only after a capture that did not end the run, so after a failed capture it stays
    // empty.
    Guarded("Initialize", [&] { run.Request.ExePath = source.exePath; });
}

void StoreHeader(std::string_view name, std::string_view value) {
    Guarded("StoreHeader", [&] { run.ExtraHeaders.Append(NameValue{std::string(name), std::string(value)}); });
}

std::string FindExtraHeader(std::string_view name) {
    return Guarded("FindExtraHeader", [&] {
        // The headers are scanned in environment order, so the first entry whose name matches wins
        // over later duplicates.
        for (const NameValue& header : ExtraHeaders)
            if (EqualsIgnoringCase(header.Name, name)) return header.Value;
        return std::string();
    });
}

} // namespace cgi

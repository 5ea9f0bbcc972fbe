// The request record: the CGI variables of the run, captured from the environment.
#pragma once

#include "cgi/counted_table.h"
#include "platform/std_io.h"

#include <cstdint>
#include <string>
#include <string_view>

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

extern RequestRecord Request;

// Every environment entry of the run, in environment order, with its raw value.
extern CountedTable<NameValue> ExtraHeaders;
inline int16_t HeaderCount() { return ExtraHeaders.Count(); }

extern platform::Handle StdIn;
extern platform::Handle StdOut;

void GetEnvironmentVariables();
void StoreHeader(std::string_view name, std::string_view value);
std::string FindExtraHeader(std::string_view name);

} // namespace cgi

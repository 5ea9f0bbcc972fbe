#include "admin/post_origin.h"

#include "cgi/request.h"
#include "cgi/text.h"
#include "platform/errors.h"

#include <optional>
#include <string>
#include <string_view>

namespace admin {
namespace {

// The value of a CGI variable as the server passed it; nullopt when it passed none.
std::optional<std::string_view> Variable(std::string_view name) {
    for (const cgi::NameValue& variable : cgi::ExtraHeaders)
        if (cgi::EqualsIgnoringCase(variable.Name, name)) return variable.Value;
    return std::nullopt;
}

// "scheme://host:port" in lower case, the scheme's default port filled in
// when the authority names none.
std::string Origin(std::string_view scheme, std::string_view authority) {
    std::string result = cgi::LowerCase(scheme) + "://" + cgi::LowerCase(authority);
    const size_t bracket = result.rfind(']'); // an IPv6 literal holds colons of its own
    const size_t colon = result.rfind(':');
    const bool hasPort = colon > result.find("://") + 2 && (bracket == std::string::npos || colon > bracket);
    if (!hasPort) result += cgi::LowerCase(scheme) == "https" ? ":443" : ":80";
    return result;
}

// The origin of this server; "" when the request names no host.
std::string ThisOrigin() {
    const std::string& host = cgi::Request.HttpHost;
    if (host.empty()) return "";
    const std::string https = cgi::LowerCase(Variable("HTTPS").value_or(""));
    return Origin(https == "on" || https == "1" ? "https" : "http", host);
}

// The origin a URL names: its scheme and authority. An Origin header is
// nothing else; a Referer goes on with a path, a query or a fragment.
// "" when `url` has no "scheme://".
std::string OriginOf(std::string_view url, bool pathAllowed) {
    const size_t separator = url.find("://");
    if (separator == std::string_view::npos || separator == 0) return "";
    const std::string_view rest = url.substr(separator + 3);
    const size_t end = pathAllowed ? rest.find_first_of("/?#") : std::string_view::npos;
    return Origin(url.substr(0, separator), rest.substr(0, end));
}

bool PostedFromThisSite() {
    const std::string self = ThisOrigin();
    if (self.empty()) return false;
    const std::optional<std::string_view> fetchSite = Variable("HTTP_SEC_FETCH_SITE");
    if (fetchSite && cgi::LowerCase(*fetchSite) != "same-origin") return false;
    if (const std::optional<std::string_view> origin = Variable("HTTP_ORIGIN")) return OriginOf(*origin, false) == self;
    if (fetchSite) return true;
    const std::optional<std::string_view> referer = Variable("HTTP_REFERER");
    return referer && OriginOf(*referer, true) == self;
}

} // namespace

void RefuseCrossSitePost() {
    if (!PostedFromThisSite())
        throw platform::Failure(platform::ERR_PERMISSION_DENIED,
                                "The form was not posted from a page of this web site; the account file was not changed");
}

} // namespace admin

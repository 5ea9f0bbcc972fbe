#include "admin/plain/page_frame.h"

#include "cgi/output.h"

#include <string>

namespace admin {

void SendPageHeader(std::string_view title) {
    cgi::Send("Content-type: text/html");
    cgi::Send("");
    cgi::Send("<HTML><HEAD><TITLE>" + std::string(title) + "</TITLE></HEAD>");
    cgi::Send("<BODY BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\" LINK=\"#0000FF\" ALINK=\"#0000FF\" VLINK=\"#25CF1D\">");
}

void SendPageFooter() { cgi::Send("</BODY></HTML>"); }

} // namespace admin

// The application's entry. The application provides it; the process entry
// (cgi/main.cpp) hands it to cgi::Run, which calls it once the request has
// been captured and decoded. The library itself never names it.
#pragma once

void CGI_Main();

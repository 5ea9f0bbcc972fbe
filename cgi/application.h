// The application's entry, called by the process entry once the request has
// been captured and decoded. The application provides it.
#pragma once

void CGI_Main();

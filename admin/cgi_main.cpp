#include "cgi/application.h"
#include "cgi/output.h"

void CGI_Main() {
    cgi::SendHeader();
    cgi::Send("<html><body>MorvaneWWW</body></html>");
}

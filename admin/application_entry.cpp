#include "admin/account_file.h"
#include "admin/account_update.h"
#include "admin/pages.h"
#include "cgi/application.h"
#include "cgi/request.h"

void CGI_Main() {
    admin::LoadAccountDir();
    if (cgi::Request.RequestMethod == "GET") {
        admin::SendAdminPage();
        return;
    }
    admin::UpdateAccount();
}

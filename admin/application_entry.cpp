#include "admin/application_entry.h"

#include "admin/account_file.h"
#include "admin/account_update.h"
#include "admin/extras_pages.h"
#include "admin/extras_settings.h"
#include "admin/extras_update.h"
#include "admin/pages.h"
#include "cgi/request.h"
#include "cgi/text.h"

void CGI_Main() {
    admin::LoadAccountDir();
    admin::LoadExtrasSettings();
    // Methods are told apart without regard to case, as the request layer
    // decodes them: a "get" shows pages and never writes.
    if (cgi::EqualsIgnoringCase(cgi::Request.RequestMethod, "GET")) {
        if (admin::Extras.On) admin::SendExtrasPage();
        else admin::SendAdminPage();
        return;
    }
    if (admin::Extras.On) admin::ApplyExtrasPost();
    else admin::UpdateAccount();
}

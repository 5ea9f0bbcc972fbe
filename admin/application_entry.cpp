#include "admin/application_entry.h"

#include "accounts/audit_log.h"
#include "accounts/installation.h"
#include "admin/extras/pages.h"
#include "admin/extras/frame.h"
#include "admin/extras/update.h"
#include "admin/plain/pages.h"
#include "admin/plain/update.h"
#include "cgi/form_fields.h"
#include "cgi/request.h"
#include "cgi/text.h"

void CGI_Main() {
    accounts::UseInstallation(accounts::ReadInstallation());
    // The audit log names the web server's user and the client's address.
    accounts::UseActor({std::string(cgi::FindExtraHeader("REMOTE_USER")), cgi::Request.RemoteAddr});
    const bool extras = accounts::CurrentInstallation().Extras;
    // Methods are told apart without regard to case, as the request layer
    // decodes them: a "get" shows pages and never writes.
    const bool get = cgi::EqualsIgnoringCase(cgi::Request.RequestMethod, "GET");
    if (!extras) {
        if (get) admin::SendAdminPage();
        else admin::UpdateAccount();
        return;
    }
    try {
        if (get) admin::SendExtrasPage();
        else admin::ApplyExtrasPost();
    } catch (const platform::Failure& failure) {
        throw admin::Explained(failure);
    }
}

// Request start-up.
#pragma once

namespace cgi {

void ShowInteractiveNotice();

// Takes the standard handles, captures the request and decodes its form input.
void Initialize();

} // namespace cgi

// The course of one run, from start-up to the end; answers the exit status.
#pragma once

namespace cgi {

int Run();

} // namespace cgi

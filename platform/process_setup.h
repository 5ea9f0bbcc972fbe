// What the process entry does before anything else, the same call on every
// system: the command line is recorded (platform/environment.h), files the
// program and the programs it starts create are never writable by anyone
// but their owner's own account, whatever the web server passed on, and a
// write to a reader that has gone away (the client, or the server giving up
// on it) fails like any other write instead of ending the process, so that a
// run still closes its files and deletes its uploads.
#pragma once

namespace platform {

void SetUpProcess(int argc, char** argv);

} // namespace platform

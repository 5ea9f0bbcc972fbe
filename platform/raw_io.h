// The raw calls on files and handles that each system implements
// (platform/linux/raw_io.cpp on Linux). The standard handles and the file
// slots, which are the same on every system, build on them; code outside
// platform/ uses those instead.
//
// Nothing here buffers, and nothing but Open raises: reads and writes answer
// their failure as a catalogue number, so that callers that ignore failures
// (the standard handles) pay nothing for them.
#pragma once

#include "platform/std_io.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::raw_io {

// What a read or write did: the bytes it moved, and the catalogue number of
// its failure (0 when there was none).
struct Transfer {
    size_t count = 0;
    int32_t failure = 0;
};

// The handle the process was given for a standard stream when it started.
Handle InitialStdHandle(StdStream which);

// One read of at most `count` bytes, repeated when a signal interrupts it;
// count 0 and no failure at the end of the input.
Transfer Read(Handle handle, char* buffer, size_t count);

// Writes all `count` bytes, going on after short and interrupted writes,
// until they are written or the handle fails.
Transfer WriteAll(Handle handle, const char* data, size_t count);

enum class Access {
    ReadExisting,           // an existing file, for reading
    CreateOrEmpty,          // for writing: created when missing (the usual rights), emptied when present
    CreateOrEmptyOwnerOnly, // as CreateOrEmpty, and open to its owner only, an existing file narrowed to that too
    CreateNew,              // for writing, a new file open to its owner only: ERR_FILE_EXISTS, creating nothing, when the name is taken
    CreateNewTemporary,     // as CreateNew, and removed by the system should the process be stopped before
                            // KillTemporary (platform/temporary_files.h) removes it
    CreateOrEmptyTemporary, // as CreateOrEmptyOwnerOnly, and removed as CreateNewTemporary is
};

struct OpenedFile {
    Handle handle = NoHandle;
    int64_t size = -1; // the length of a regular file opened for reading; -1 otherwise
};

// Opens the file at the Windows path `path`. Raises a Failure from the
// catalogue when it cannot: ERR_FILE_NOT_FOUND for a missing file,
// ERR_PATH_NOT_FOUND for a missing folder, ERR_PATH_FILE_ACCESS for a folder
// in the file's place, ERR_FILE_EXISTS as CreateNew says.
OpenedFile Open(std::string_view path, Access access);

// Closes the handle, whatever happens; answers the catalogue number of a
// failure the system reports only now (a write that did not reach the disk), 0 otherwise.
int32_t Close(Handle handle);

} // namespace platform::raw_io

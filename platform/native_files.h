// Files named by the system's own paths, as a command line names them (an
// import read, an export written), and such a path in the program's own
// Windows form.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The path as the program's other services name it: on Windows the path
// itself; on Linux the drive path of a file under the emulated drives
// ($MORVANE_ROOT/x/... is X:\...), a path already in that form ("D:\ftp\x")
// as it is, nullopt for one outside the drives.
std::optional<std::string> ProgramPathOf(std::string_view nativePath);

// The whole of the file at `nativePath`. Raises a Failure from the catalogue
// (ERR_FILE_NOT_FOUND, ERR_PERMISSION_DENIED, ...) when it cannot be read.
std::string ReadNativeFile(std::string_view nativePath);

// A file at a native path written from its start (created, or emptied), in pieces.
class NativeOutput {
public:
    // Raises a Failure when the file cannot be made.
    explicit NativeOutput(std::string_view nativePath);
    ~NativeOutput();
    NativeOutput(const NativeOutput&) = delete;
    NativeOutput& operator=(const NativeOutput&) = delete;

    // Raises a Failure (ERR_DISK_FULL, ERR_DEVICE_IO, ...) when the bytes cannot be written.
    void Write(std::string_view bytes);
    // Ends the file, raising a Failure a late write error shows.
    void Close();

private:
    struct File;
    std::unique_ptr<File> file_;
};

} // namespace platform

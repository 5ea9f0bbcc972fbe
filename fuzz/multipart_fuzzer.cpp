// The multipart/form-data decoder fed from a buffer through its real window,
// with reads from one byte at a time to whole windows, and CONTENT_LENGTH
// equal to, shorter or longer than the body, or out of range.
//
// Input: three bytes of read settings, the boundary up to the first LF, then
// the body. Checks: a run ends normally or with the error page (no markup
// from the request in it); every recorded upload is a file of the recorded
// size whose bytes come from the body; DiscardUploads leaves no file behind,
// and nothing is written outside the temporary folder.
#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/multipart.h"
#include "cgi/request.h"
#include "fuzz/fuzz_support.h"
#include "platform/std_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzing::Check;
namespace fs = std::filesystem;

std::string root;

using fuzzing::Input;
using fuzzing::Output;

// The folders the run starts with. Every check below is a few system calls:
// they cost far more than the decoding itself, and the fuzzer's pace is what
// gives it depth.
struct Folder {
    std::string path;
    struct stat before {};
};
std::vector<Folder> fixedFolders; // the root, its drive and the program's folder
std::string tempFolder;            // where uploads go

// The names in the temporary folder.
std::vector<std::string> FilesInTemp() {
    std::vector<std::string> names;
    DIR* dir = ::opendir(tempFolder.c_str());
    Check(dir != nullptr, "the temporary folder stays");
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// An entry added to or removed from a folder changes its modification time.
bool FolderUnchanged(const Folder& folder) {
    struct stat now {};
    return ::stat(folder.path.c_str(), &now) == 0 && now.st_ino == folder.before.st_ino &&
           now.st_nlink == folder.before.st_nlink && now.st_mtim.tv_sec == folder.before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == folder.before.st_mtim.tv_nsec;
}

// The content of the upload at `path` when it is exactly `size` bytes long.
bool HoldsExactly(const std::string& path, size_t size, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // One byte more than expected: a longer file shows in the count. A read
    // from a regular file gives all it has up to the count asked for.
    content.resize(size + 1);
    const ssize_t got = ::read(fd, content.data(), content.size());
    ::close(fd);
    if (got != static_cast<ssize_t>(size)) return false;
    content.resize(size);
    return true;
}

bool IsDecoderLabel(const std::string& label) {
    static constexpr std::string_view kLabels[] = {"DecodeMultiPart",
                                                   "DecodeMultiPartField",
                                                   "DecodeMultiPartFile",
                                                   "DecodeMultiPart - call DecodeMultiPartField",
                                                   "DecodeMultiPart - call DecodeMultiPartFile",
                                                   "GetBoundryString",
                                                   "FillBuffer",
                                                   "MakeTempFile",
                                                   "StoreFileFields",
                                                   "StoreField"};
    return std::find(std::begin(kLabels), std::end(kLabels), label) != std::end(kLabels);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    root = fuzzing::MakeDrivesRoot("multipart");
    fs::create_directories(root + "/c/cgi-bin");
    // The decoder makes the temporary folder when it is missing; made here,
    // the folders around it stay as they are unless something is written there.
    tempFolder = root + "/c/temp";
    fs::create_directories(tempFolder);
    for (const std::string& path : {root, root + "/c", root + "/c/cgi-bin"}) {
        Folder folder{path, {}};
        Check(::stat(path.c_str(), &folder.before) == 0, "stat " + path);
        fixedFolders.push_back(folder);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t capByte = data[0];
    const uint8_t lengthByte = data[1];
    const uint8_t deltaByte = data[2];
    std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    const size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) return 0;
    const std::string_view boundary = rest.substr(0, newline);
    const std::string_view body = rest.substr(newline + 1);

    // Reads of 1 to 31 bytes, of a few hundred, or unbounded (whole windows).
    // Bodies of many kilobytes take no more than about 32 reads, so that
    // the fuzzer keeps its pace: each read is a system call.
    int32_t cap = capByte < 128 ? 1 + capByte % 31 : capByte < 192 ? 100 + (capByte - 128) * 37 : 0;
    if (cap != 0) cap = std::max(cap, static_cast<int32_t>(body.size() / 32));
    const auto bodySize = static_cast<int32_t>(body.size());
    int32_t length = bodySize;
    switch (lengthByte % 8) {
    case 0: case 1: case 2: case 3: length = bodySize; break;
    case 4: length = bodySize - deltaByte; break; // more arrives than announced
    case 5: length = bodySize + deltaByte; break; // the body ends early
    case 6: length = -1 - deltaByte; break;
    case 7: length = std::numeric_limits<int32_t>::max() - deltaByte; break;
    }
    const std::string_view arrives = length <= 0 ? std::string_view() : body.substr(0, static_cast<size_t>(length));

    Input().Fill(body);
    platform::SetReadSizeCap(cap);
    fuzzing::StartRun(Output(),
                      {"REQUEST_METHOD=POST", "CONTENT_TYPE=multipart/form-data; boundary=" + std::string(boundary),
                       "CONTENT_LENGTH=" + std::to_string(length)},
                      Input().handle());

    bool ended = false;
    try {
        cgi::DecodeMultiPart();
    } catch (const cgi::RunEnded&) {
        ended = true;
        const std::string label = fuzzing::CheckErrorPage(Output().Contents());
        Check(IsDecoderLabel(label), "error page labelled by a decoder routine, got: " + label);
    }

    if (!ended) {
        std::string content;
        for (const cgi::FileField& file : cgi::FileFields) {
            if (file.ClientFileName.empty()) {
                Check(file.TempPath.empty() && file.Size == 0, "a part without a file records no temporary file");
                continue;
            }
            Check(file.Size >= 0, "upload size");
            // Uploads are made as C:\temp\<name>, in the folder the run was given.
            constexpr std::string_view prefix = "C:\\temp\\";
            const std::string_view path = file.TempPath;
            const std::string_view name = path.substr(std::min(path.size(), prefix.size()));
            Check(path.starts_with(prefix) && !name.empty() && name.find_first_of("\\/") == std::string_view::npos,
                  "a recorded temporary file lies in the temporary folder: " + file.TempPath);
            Check(HoldsExactly(tempFolder + "/" + std::string(name), static_cast<size_t>(file.Size), content),
                  "a recorded temporary file exists and holds Size bytes: " + file.TempPath);
            Check(::memmem(arrives.data(), arrives.size(), content.data(), content.size()) != nullptr,
                  "uploaded bytes come from the body as they are");
        }
    }

    cgi::DiscardUploads();
    for (const std::string& file : FilesInTemp()) Check(false, "a file outlived DiscardUploads: " + file);
    for (const Folder& folder : fixedFolders) Check(FolderUnchanged(folder), "something was written in " + folder.path);
    fuzzing::EndRun();
    return 0;
}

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
#include "platform/paths.h"
#include "platform/std_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using fuzzing::Check;
namespace fs = std::filesystem;

std::string root;

using fuzzing::Input;
using fuzzing::Output;

// Every file under the drives' root, as paths relative to it.
std::vector<std::string> FilesUnderRoot() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
    }
    return files;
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

    fuzzing::StartRun(Output());
    Input().Fill(body);
    platform::SetStdHandle(platform::STD_INPUT_HANDLE, Input().fd());
    platform::SetReadSizeCap(cap);
    cgi::StdIn = Input().fd();
    cgi::Request.RequestMethod = "POST";
    cgi::Request.ContentType = "multipart/form-data; boundary=" + std::string(boundary);
    cgi::Request.ContentLength = length;

    bool ended = false;
    try {
        cgi::DecodeMultiPart();
    } catch (const cgi::RunEnded&) {
        ended = true;
        const std::string label = fuzzing::CheckErrorPage(Output().Contents());
        Check(IsDecoderLabel(label), "error page labelled by a decoder routine, got: " + label);
    }

    if (!ended) {
        for (const cgi::FileField& file : cgi::FileFields) {
            if (file.ClientFileName.empty()) {
                Check(file.TempPath.empty() && file.Size == 0, "a part without a file records no temporary file");
                continue;
            }
            Check(file.Size >= 0, "upload size");
            std::string path;
            try {
                path = platform::MapPath(file.TempPath);
            } catch (const platform::Failure&) {
                Check(false, "the temporary path maps onto the drives");
            }
            const std::optional<std::string> stored = fuzzing::ReadWholeFile(path);
            Check(stored.has_value(), "a recorded temporary file exists: " + path);
            const std::string& content = *stored;
            Check(content.size() == static_cast<size_t>(file.Size), "temporary file holds Size bytes");
            Check(::memmem(arrives.data(), arrives.size(), content.data(), content.size()) != nullptr,
                  "uploaded bytes come from the body as they are");
        }
    }

    cgi::DiscardUploads();
    for (const std::string& file : FilesUnderRoot()) Check(false, "a file outlived DiscardUploads: " + file);
    fuzzing::EndRun();
    return 0;
}

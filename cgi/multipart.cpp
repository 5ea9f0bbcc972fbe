#include "cgi/multipart.h"

#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/html.h"
#include "cgi/multipart_window.h"
#include "cgi/request.h"
#include "cgi/run_state.h"
#include "platform/errors.h"
#include "platform/file_slots.h"
#include "platform/file_system.h"
#include "platform/temporary_files.h"

#include <limits>

namespace cgi {

namespace {

constexpr std::string_view kDisposition = "content-disposition: form-data; name=";
constexpr std::string_view kContentType = "content-type:";
constexpr std::string_view kCrLf = "\r\n";

// Nothing more will come into the window.
bool InputExhausted() { return run.BytesRemaining == 0 || run.inputEnded; }

// `count` characters of the window from 1-based position `start`, fewer when
// the window ends first; a negative count is an invalid argument.
std::string WindowMid(int64_t start, int64_t count) {
    if (count < 0 || start < 1) platform::Raise(platform::ERR_INVALID_ARGUMENT);
    const std::string_view text = run.window.Text();
    const auto from = static_cast<size_t>(start - 1);
    if (from >= text.size()) return {};
    return std::string(text.substr(from, static_cast<size_t>(count)));
}

std::string WindowLeft(int64_t count) { return WindowMid(1, count); }

std::string EscapedWindow() { return HtmlEscape(run.window.Text()); }

int16_t Position(int32_t position) { return static_cast<int16_t>(position); }

void DeleteQuietly(const std::string& path) {
    try {
        platform::KillTemporary(path);
    } catch (const platform::Failure&) {
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

std::string_view InputBuffer() { return run.window.Text(); }

void FillBuffer() {
    Guarded("FillBuffer", [] {
        // A pipe may hand the body over a few bytes at a time: keep reading
        // until the window is full or nothing more comes.
        while (run.BytesRemaining != 0 && run.window.Length() < kWindowSize && !run.inputEnded) {
            int32_t count = kWindowSize - run.window.Length();
            if (run.BytesRemaining < count) count = run.BytesRemaining;
            if (count < 0) platform::Raise(platform::ERR_INVALID_ARGUMENT);
            const int32_t got = run.window.ReadOnce(StdIn, count);
            if (got == 0) {
                run.inputEnded = true;
                return;
            }
            run.BytesRemaining -= got;
        }
    });
}

std::string GetBoundryString() {
    return Guarded("GetBoundryString", [] {
        const std::string& type = Request.ContentType;
        constexpr std::string_view kParameter = "boundary=";
        if (const size_t at = type.find(kParameter); at != std::string::npos) return type.substr(at + kParameter.size());
        return type.size() > 8 ? type.substr(8) : std::string();
    });
}

void MakeTempFile() {
    Guarded("MakeTempFile", [] {
        run.TempFileNo = platform::FreeFile();
        // Creating the file is the test of its name: a name that exists,
        // whoever made it, is never opened, and the counter moves on.
        for (;;) {
            std::string candidate = run.TempDir + "\\uldr" + std::to_string(run.TempCounter) + ".tmp";
            try {
                platform::OpenNewTemporary(run.TempFileNo, candidate);
            } catch (const platform::Failure& failure) {
                if (failure.number != platform::ERR_FILE_EXISTS) throw;
                if (run.TempCounter == std::numeric_limits<int16_t>::max()) platform::Raise(platform::ERR_OVERFLOW);
                ++run.TempCounter;
                continue;
            }
            run.unrecordedUpload = candidate;
            run.TempPath = std::move(candidate);
            break;
        }
        if (run.TempCounter == std::numeric_limits<int16_t>::max()) platform::Raise(platform::ERR_OVERFLOW);
        ++run.TempCounter;
    });
}

void StoreFileFields(std::string_view name, std::string_view clientName, std::string_view baseName,
                     std::string_view type, std::string_view subtype, std::string_view tempPath, int32_t size) {
    Guarded("StoreFileFields", [&] {
        FileField field;
        field.FieldName = name;
        field.TempPath = tempPath;
        field.Size = size;
        field.ContentType = type;
        field.ContentSubtype = subtype;
        field.ClientFileName = clientName;
        field.BaseFileName = baseName;
        run.FileFields.Append(std::move(field));
        if (!tempPath.empty() && tempPath == run.unrecordedUpload) run.unrecordedUpload.clear();
    });
}

void DecodeMultiPart() {
    Guarded("DecodeMultiPart", [] {
        // The temporary folder sits at the root of the executable's drive.
        const size_t colon = Request.ExePath.find(':');
        if (colon == std::string::npos) platform::Raise(platform::ERR_INVALID_ARGUMENT);
        const std::string folder = Request.ExePath.substr(0, colon + 1) + "\\temp";
        bool present = false;
        try {
            present = !platform::Dir(folder, platform::ATTR_DIRECTORY).empty();
        } catch (const platform::Failure&) {
        }
        if (!present) {
            try {
                platform::MkDir(folder);
            } catch (const platform::Failure&) {
            }
        }
        run.TempDir = folder;
        run.TempCounter = 0;

        run.Boundary = GetBoundryString();
        run.window.Reset();
        run.inputEnded = false;
        run.BytesRemaining = Request.ContentLength;

        // Skip any preamble, the delimiter and the CR LF after it.
        FillBuffer();
        int32_t p = run.window.FindDelimiter(run.Boundary);
        run.window.Drop(int64_t{p} + static_cast<int64_t>(run.Boundary.size()) + 1);

        run.Boundary = "--" + run.Boundary;

        for (;;) {
            FillBuffer();
            if (run.window.Length() == 0) return;
            if (run.window.Length() < static_cast<int32_t>(kDisposition.size())) {
                SendErrorPage("DecodeMultiPart", "Multipart/form-data - expected 'Content-Disposition: form-data; name=', but string "
                              "not found<br>Data found was " +
                              EscapedWindow());
            }
            if (!run.window.StartsWith(kDisposition, true)) {
                SendErrorPage("DecodeMultiPart", "Multipart/form-data - expected 'Content-Disposition: form-data; ', but not enough "
                              "data left<br>Remaining data was " +
                              EscapedWindow());
            }
            run.window.Drop(static_cast<int64_t>(kDisposition.size()));

            // c: the end of the disposition line. s: the first ";", which
            // only matters when it lies on that line or there is no line end.
            const int32_t c = run.window.Find(kCrLf);
            const std::string_view text = run.window.Text();
            const size_t searchEnd = c == 0 ? text.size() : static_cast<size_t>(c - 1);
            const size_t semicolon = text.substr(0, searchEnd).find(';');
            const int32_t s = semicolon == std::string_view::npos ? 0 : static_cast<int32_t>(semicolon) + 1;

            if (c == 0 || (s != 0 && s < c)) {
                FillBuffer();
                DecodeMultiPartFile(Position(s));
            } else {
                FillBuffer();
                DecodeMultiPartField(Position(c));
            }

            FillBuffer();
            p = run.window.FindDelimiter(run.Boundary);
            run.window.Drop(int64_t{p} + static_cast<int64_t>(run.Boundary.size()) - 1);
            if (run.window.StartsWith("--")) return;
            run.window.Drop(2);
        }
    });
}

void DecodeMultiPartField(int16_t c) {
    Guarded("DecodeMultiPartField", [c] {
        const std::string name = WindowMid(2, int64_t{c} - 3);
        run.window.Drop(int64_t{c} + 1);
        if (!run.window.StartsWith(kCrLf)) {
            SendErrorPage("DecodeMultiPart - call DecodeMultiPartField",
                          "Found field name of " + HtmlEscape(name) +
                          "<br>but this was not followed by the expected blank line<br>Remaining data was " +
                          EscapedWindow());
        }
        run.window.Drop(2);

        FillBuffer();
        const int32_t p = run.window.FindDelimiter(run.Boundary);
        if (p == 0) {
            SendErrorPage("DecodeMultiPartField", "Error in data - found the field name, but did not find the boundry marker to mark the end "
                          "of the field value<br>Remaining data was " +
                          EscapedWindow());
        }
        std::string value = WindowLeft(int64_t{p} - 1);
        run.window.Drop(int64_t{p} - 1);
        if (value.size() < 2) platform::Raise(platform::ERR_INVALID_ARGUMENT);
        value.resize(value.size() - 2);
        StoreField(name, value);
    });
}

void DecodeMultiPartFile(int16_t s) {
    Guarded("DecodeMultiPartFile", [s] {
        const std::string name = WindowMid(2, int64_t{s} - 3);
        run.window.Drop(int64_t{s} - 1);
        if (!run.window.StartsWith("; ")) {
            SendErrorPage("DecodeMultiPart - call DecodeMultiPartFile", "Found field name of " + HtmlEscape(name) +
                          "<br>but this was not followed by the expected '; '<br>Remaining data was " +
                          EscapedWindow());
        }
        const int32_t f = run.window.FindFolded("filename=");
        if (f == 0) {
            SendErrorPage("DecodeMultiPart - call DecodeMultiPartFile", "Found field name of " + HtmlEscape(name) +
                          " but did not fine expected file name<br><br>Remaining data was " + EscapedWindow());
        }
        run.window.Drop(int64_t{f} + 8);

        const std::string clientName = WindowMid(2, int64_t{run.window.Find(kCrLf)} - 3);
        std::string baseName;
        std::string type;
        std::string subtype;
        std::string madePath;
        int32_t size = 0;

        if (!clientName.empty()) {
            const size_t separator = clientName.find_last_of("/\\:");
            baseName = separator == std::string::npos ? clientName : clientName.substr(separator + 1);
            run.window.Drop(static_cast<int64_t>(clientName.size()) + 4);

            FillBuffer();
            if (run.window.Length() > static_cast<int32_t>(kContentType.size()) && run.window.StartsWith(kContentType, true)) {
                const std::string line = WindowLeft(int64_t{run.window.Find(kCrLf)} - 1);
                type = line.size() > 14 ? line.substr(14) : std::string();
                run.window.Drop(static_cast<int64_t>(line.size()) + 4);
                if (const size_t slash = type.find('/'); slash != std::string::npos) {
                    subtype = type.substr(slash + 1);
                    type.resize(slash);
                }
            } else {
                run.window.Drop(2);
            }

            MakeTempFile();
            madePath = run.TempPath;

            // Copy the data straight from the window, keeping back enough
            // characters for a delimiter (and the CR LF before it) that the
            // next read completes.
            const auto keepBack = static_cast<int64_t>(run.Boundary.size()) + 2;
            for (;;) {
                FillBuffer();
                const int32_t p = run.window.FindDelimiter(run.Boundary);
                if (p != 0) {
                    const int64_t count = int64_t{p} - 3;
                    if (count < 0) platform::Raise(platform::ERR_INVALID_ARGUMENT);
                    platform::PutBytes(run.TempFileNo, run.window.Text().substr(0, static_cast<size_t>(count)));
                    size += static_cast<int32_t>(count);
                    run.window.Drop(count + 2);
                    break;
                }
                if (InputExhausted()) {
                    SendErrorPage("DecodeMultiPartFile", "Error in data - the input ended before the boundary marker that ends the file " +
                                  HtmlEscape(clientName) + " of the field " + HtmlEscape(name));
                }
                const int64_t count = int64_t{run.window.Length()} - keepBack;
                // A delimiter as long as the window could never be found.
                if (count <= 0) platform::Raise(platform::ERR_INVALID_ARGUMENT);
                platform::PutBytes(run.TempFileNo, run.window.Text().substr(0, static_cast<size_t>(count)));
                size += static_cast<int32_t>(count);
                run.window.Drop(count);
            }
        }

        platform::CloseSlot(run.TempFileNo);
        StoreFileFields(name, clientName, baseName, type, subtype, madePath, size);
    });
}

void DiscardUploads() {
    if (!run.unrecordedUpload.empty()) {
        // Its slot may still be open when the run ended while it was written.
        try {
            platform::CloseSlot(run.TempFileNo);
        } catch (const platform::Failure&) {
        }
        DeleteQuietly(run.unrecordedUpload);
        run.unrecordedUpload.clear();
    }
    while (FileCount() != 0) {
        const FileField& file = FileFields[FileCount()];
        if (!file.ClientFileName.empty() && !file.TempPath.empty()) DeleteQuietly(file.TempPath);
        run.FileFields.RemoveLast();
    }
}

} // namespace cgi

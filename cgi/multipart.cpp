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

// What the decoder looks for, compared without regard to case where it says so.
constexpr std::string_view kDisposition = "content-disposition: form-data; name="; // starts every part (case ignored)
constexpr std::string_view kFileNameParameter = "filename=";                      // in a file part's disposition (case ignored)
constexpr std::string_view kContentTypeHeader = "content-type:";                  // a file part's type line (case ignored)
constexpr std::string_view kContentTypeLead = "content-type: ";                   // what that line's value follows
constexpr std::string_view kParameterSeparator = "; ";                            // after a file part's field name
constexpr std::string_view kQuote = "\"";                                         // around names and file names
constexpr std::string_view kCrLf = "\r\n";                                        // every line end
constexpr std::string_view kDelimiterLead = "--"; // before the boundary in a delimiter, and after the closing one

// GetBoundryString's answer for a content type without a boundary parameter
// starts at its ninth character.
constexpr size_t kWithoutBoundaryFrom = 8;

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

// The window's characters before 1-based `end`, without the quote that opens
// them and the one that closes them: the quoted name that the window starts
// with, when `end` is where its line or parameter ends.
std::string QuotedBefore(int32_t end) {
    return WindowMid(1 + static_cast<int64_t>(kQuote.size()), int64_t{end} - 1 - 2 * static_cast<int64_t>(kQuote.size()));
}

// How many characters to drop to be rid of everything before 1-based
// `position` and of the `length` characters from there on.
int64_t Through(int32_t position, size_t length) { return int64_t{position} - 1 + static_cast<int64_t>(length); }

void Drop(size_t count) { run.window.Drop(static_cast<int64_t>(count)); }

std::string EscapedWindow() { return HtmlEscape(run.window.Text()); }

int16_t Position(int32_t position) { return static_cast<int16_t>(position); }

void DeleteQuietly(const std::string& path) {
    try {
        platform::KillTemporary(path);
    } catch (const platform::Failure&) {
    } catch (const std::bad_alloc&) {
    }
}

// The upload folder: temp at the root of the executable's drive, made when it
// is missing. Failures to find or make it are ignored here: MakeTempFile
// reports a folder that is not there.
void PrepareUploadFolder() {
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
}

// Drops any preamble, the first delimiter and the line end after it. Boundary
// is still the bare parameter here.
void SkipPreamble() {
    FillBuffer();
    const int32_t p = run.window.FindDelimiter(run.Boundary);
    run.window.Drop(Through(p, run.Boundary.size() + kCrLf.size()));
}

// A part starts with its disposition line; dropped, the window starts with the quoted field name.
void ExpectDisposition() {
    if (run.window.Length() < static_cast<int32_t>(kDisposition.size())) {
        SendErrorPage("DecodeMultiPart",
                      "Multipart/form-data - expected 'Content-Disposition: form-data; name=', but string not found"
                      "<br>Data found was " +
                          EscapedWindow());
    }
    if (!run.window.StartsWith(kDisposition, true)) {
        SendErrorPage("DecodeMultiPart",
                      "Multipart/form-data - expected 'Content-Disposition: form-data; ', but not enough data left"
                      "<br>Remaining data was " +
                          EscapedWindow());
    }
    Drop(kDisposition.size());
}

// One part, its disposition dropped: a ";" on the disposition line (or no
// line end at all) makes it a file part.
void DecodePart() {
    const int32_t c = run.window.Find(kCrLf); // the end of the disposition line
    const std::string_view text = run.window.Text();
    const size_t searchEnd = c == 0 ? text.size() : static_cast<size_t>(c - 1);
    const size_t semicolon = text.substr(0, searchEnd).find(';');
    const int32_t s = semicolon == std::string_view::npos ? 0 : static_cast<int32_t>(semicolon) + 1;
    // Topping up only appends, so s and c stay valid.
    FillBuffer();
    if (c == 0 || (s != 0 && s < c)) {
        DecodeMultiPartFile(Position(s));
    } else {
        DecodeMultiPartField(Position(c));
    }
}

// Drops through the delimiter that ends a part; true when it was the closing one.
bool PassDelimiter() {
    FillBuffer();
    const int32_t p = run.window.FindDelimiter(run.Boundary);
    run.window.Drop(Through(p, run.Boundary.size()));
    if (run.window.StartsWith(kDelimiterLead)) return true;
    Drop(kCrLf.size());
    return false;
}

// What DecodeMultiPartFile gathers about one file part.
struct FilePart {
    std::string name;
    std::string clientName;
    std::string baseName;
    std::string type;
    std::string subtype;
    std::string tempPath;
    int32_t size = 0;
};

// The window starts at the "; " after the field name: drops through
// "filename=", so that the window starts with the quoted file name.
void PassToFileName(const std::string& name) {
    if (!run.window.StartsWith(kParameterSeparator)) {
        SendErrorPage("DecodeMultiPart - call DecodeMultiPartFile",
                      "Found field name of " + HtmlEscape(name) +
                          "<br>but this was not followed by the expected '; '<br>Remaining data was " + EscapedWindow());
    }
    const int32_t f = run.window.FindFolded(kFileNameParameter);
    if (f == 0) {
        SendErrorPage("DecodeMultiPart - call DecodeMultiPartFile",
                      "Found field name of " + HtmlEscape(name) +
                          " but did not fine expected file name<br><br>Remaining data was " + EscapedWindow());
    }
    run.window.Drop(Through(f, kFileNameParameter.size()));
}

// The client file name without any folder or drive.
std::string BaseNameOf(const std::string& clientName) {
    const size_t separator = clientName.find_last_of("/\\:");
    return separator == std::string::npos ? clientName : clientName.substr(separator + 1);
}

// The part's headers after the disposition line: a Content-Type line gives
// the type (before the first "/", or all of it) and the subtype; the blank
// line that ends the headers is dropped either way.
void ReadContentType(FilePart& part) {
    if (run.window.Length() > static_cast<int32_t>(kContentTypeHeader.size()) &&
        run.window.StartsWith(kContentTypeHeader, true)) {
        const std::string line = WindowLeft(int64_t{run.window.Find(kCrLf)} - 1);
        part.type = line.size() > kContentTypeLead.size() ? line.substr(kContentTypeLead.size()) : std::string();
        Drop(line.size() + 2 * kCrLf.size()); // the line, its line end and the blank line
        if (const size_t slash = part.type.find('/'); slash != std::string::npos) {
            part.subtype = part.type.substr(slash + 1);
            part.type.resize(slash);
        }
    } else {
        Drop(kCrLf.size()); // the blank line
    }
}

// Moves the first `count` characters of the window to the upload: they are
// kept in the window's buffer until WriteKept writes them.
void MoveToUpload(int64_t count, FilePart& part) {
    run.window.Keep(count);
    part.size += static_cast<int32_t>(count);
}

// Writes the kept characters to the upload: all of them when `all`, else as
// many whole pieces of kKeptRoom characters as there are. Every write but an
// upload's last then starts and ends at a multiple of kKeptRoom in the file,
// which the system's file cache holds in large pages, and the bytes go to the
// system straight from the window's buffer, not copied on the way.
void WriteKept(bool all) {
    const std::string_view kept = run.window.Kept();
    const size_t count = all ? kept.size() : kept.size() - kept.size() % static_cast<size_t>(kKeptRoom);
    if (count == 0) return;
    platform::PutBytes(run.TempFileNo, kept.substr(0, count));
    run.window.ForgetKept(count);
}

// Copies the part's data, pass by pass, into the upload MakeTempFile made,
// until the window starts at the delimiter that ends the part. Each pass
// keeps back enough characters for a delimiter (and the line end before it)
// that the next read completes. The data passed is written whenever the
// window is about to read input, and once the delimiter is found or the
// input ends before it: so everything passed is in the file by then, as
// with a write at every pass.
void CopyFileData(FilePart& part) {
    const auto keepBack = static_cast<int64_t>(run.Boundary.size() + kCrLf.size());
    for (;;) {
        // Reading may move the window's buffer, and it has room for only so much kept.
        if (run.window.ReadAhead() < int64_t{kWindowSize} - run.window.Length()) WriteKept(false);
        FillBuffer();
        if (const int32_t p = run.window.FindDelimiter(run.Boundary); p != 0) {
            // The data ends with the line end before the delimiter.
            const int64_t count = int64_t{p} - 1 - static_cast<int64_t>(kCrLf.size());
            if (count < 0) platform::Raise(platform::ERR_INVALID_ARGUMENT);
            MoveToUpload(count, part);
            WriteKept(true);
            Drop(kCrLf.size());
            return;
        }
        if (InputExhausted()) {
            WriteKept(true);
            SendErrorPage("DecodeMultiPartFile",
                          "Error in data - the input ended before the boundary marker that ends the file " +
                              HtmlEscape(part.clientName) + " of the field " + HtmlEscape(part.name));
        }
        const int64_t count = int64_t{run.window.Length()} - keepBack;
        // A delimiter as long as the window could never be found.
        if (count <= 0) platform::Raise(platform::ERR_INVALID_ARGUMENT);
        MoveToUpload(count, part);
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
            // Nothing is read ahead past the body's announced end.
            const int32_t got = run.window.ReadOnce(StdIn, count, run.BytesRemaining);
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
        return type.size() > kWithoutBoundaryFrom ? type.substr(kWithoutBoundaryFrom) : std::string();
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
        PrepareUploadFolder();
        run.Boundary = GetBoundryString();
        run.window.Reset();
        run.inputEnded = false;
        run.BytesRemaining = Request.ContentLength;
        SkipPreamble();
        run.Boundary = std::string(kDelimiterLead) + run.Boundary;
        for (;;) {
            FillBuffer();
            if (run.window.Length() == 0) return;
            ExpectDisposition();
            DecodePart();
            if (PassDelimiter()) return;
        }
    });
}

void DecodeMultiPartField(int16_t c) {
    Guarded("DecodeMultiPartField", [c] {
        const std::string name = QuotedBefore(c);
        run.window.Drop(Through(c, kCrLf.size())); // through the disposition line
        if (!run.window.StartsWith(kCrLf)) {
            SendErrorPage("DecodeMultiPart - call DecodeMultiPartField",
                          "Found field name of " + HtmlEscape(name) +
                              "<br>but this was not followed by the expected blank line<br>Remaining data was " +
                              EscapedWindow());
        }
        Drop(kCrLf.size()); // the blank line

        FillBuffer();
        const int32_t p = run.window.FindDelimiter(run.Boundary);
        if (p == 0) {
            SendErrorPage("DecodeMultiPartField",
                          "Error in data - found the field name, but did not find the boundry marker to mark the end "
                          "of the field value<br>Remaining data was " +
                              EscapedWindow());
        }
        std::string value = WindowLeft(int64_t{p} - 1);
        run.window.Drop(int64_t{p} - 1); // the window starts at the delimiter
        if (value.size() < kCrLf.size()) platform::Raise(platform::ERR_INVALID_ARGUMENT);
        value.resize(value.size() - kCrLf.size()); // the line end before the delimiter
        StoreField(name, value);
    });
}

void DecodeMultiPartFile(int16_t s) {
    Guarded("DecodeMultiPartFile", [s] {
        FilePart part;
        part.name = QuotedBefore(s);
        run.window.Drop(int64_t{s} - 1); // the window starts at the ";"
        PassToFileName(part.name);
        part.clientName = QuotedBefore(run.window.Find(kCrLf));
        // No file chosen: the rest of the part stays for the caller's delimiter search to pass.
        if (!part.clientName.empty()) {
            part.baseName = BaseNameOf(part.clientName);
            Drop(part.clientName.size() + 2 * kQuote.size() + kCrLf.size()); // the quoted file name and its line end
            FillBuffer();
            ReadContentType(part);
            MakeTempFile();
            part.tempPath = run.TempPath;
            CopyFileData(part);
        }
        platform::CloseSlot(run.TempFileNo);
        StoreFileFields(part.name, part.clientName, part.baseName, part.type, part.subtype, part.tempPath, part.size);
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

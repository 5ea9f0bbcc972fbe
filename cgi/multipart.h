// The multipart/form-data decoder: plain parts join FormFields, uploaded files
// are copied into temporary files and recorded in FileFields.
//
// The body is read through a window of at most kWindowSize characters
// (cgi/multipart_window.h); file data is written out pass by pass, so memory
// stays the same whatever the size of an upload. Positions are 1-based
// positions in the window. Failures end the run with the error page: through
// the uniform handler under the name of the routine that failed, or, for a
// body of the wrong shape, with the decoder's own message.
#pragma once

#include "cgi/counted_table.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cgi {

struct FileField {
    std::string FieldName;
    std::string TempPath; // empty when no file was sent
    int32_t Size = 0;     // bytes copied
    std::string ContentType;    // the media type before its "/", or all of it
    std::string ContentSubtype; // the media type after its first "/"
    std::string ClientFileName; // as the browser sent it; empty when no file was chosen
    std::string BaseFileName;   // ClientFileName without its folders or drive
};

// The run's uploads, read-only: StoreFileFields adds to them, the end of the
// run deletes their files.
extern const CountedTable<FileField>& FileFields;
inline int16_t FileCount() { return FileFields.Count(); }

// Body bytes not yet read; starts at CONTENT_LENGTH.
extern const int32_t& BytesRemaining;
// The boundary parameter of the content type, then the delimiter "--" and that parameter.
extern const std::string& Boundary;
// The folder of upload temporary files (Windows form), the number tried next
// in a temporary file's name, the path of the one made last and its file slot.
extern const std::string& TempDir;
extern const int16_t& TempCounter;
extern const std::string& TempPath;
extern const int16_t& TempFileNo;

// The input not yet consumed.
std::string_view InputBuffer();

// Decodes the body of a POST whose content type starts with
// "multipart/form-data;": makes the folder temp at the root of ExePath's
// drive when it is missing, skips the preamble and decodes part after part
// until the closing delimiter, or until the window is empty after a part.
// Every part must start with "Content-Disposition: form-data; name=" (case
// ignored); a ";" on that line makes it a file part.
void DecodeMultiPart();

// A plain part. The window starts with the quoted field name; `c` is the
// position of the CR LF that ends the disposition line. Stores the part's
// value (empty values too) with StoreField and leaves the window at the
// delimiter after it. A disposition line not followed by a blank line, and a
// value whose delimiter is not in the window once it is topped up, end the
// run with their messages.
void DecodeMultiPartField(int16_t c);

// A file part. The window starts with the quoted field name; `s` is the
// position of the ";" after it. Without "; filename=" the run ends with its
// message. An empty file name (no file chosen) records an entry without a
// file and leaves the rest of the part in the window; otherwise the part's
// Content-Type line, if any, gives the type, the data is copied into a new
// upload (MakeTempFile) and the window is left at the delimiter after it. A
// body that ends before that delimiter ends the run with its message.
void DecodeMultiPartFile(int16_t s);

// The text of CONTENT_TYPE after the first "boundary=" (case-sensitive), as it
// stands; without one, CONTENT_TYPE from its ninth character on.
std::string GetBoundryString();

// Tops the window up until it holds kWindowSize characters, BytesRemaining is
// 0, or a read delivers nothing (the body is shorter than CONTENT_LENGTH said).
// A negative CONTENT_LENGTH is ERR_INVALID_ARGUMENT.
void FillBuffer();

// Creates the next free "uldr<n>.tmp" in TempDir, owner-only, in one
// exclusive step, in the next free file slot (TempFileNo), and registers it
// to go however the run ends (platform/temporary_files.h); TempPath names it
// and TempCounter moves past it. ERR_PATH_NOT_FOUND when TempDir is missing,
// ERR_OVERFLOW when the counter runs out.
void MakeTempFile();

// Appends one FileField; ERR_OVERFLOW past 32767 entries.
void StoreFileFields(std::string_view name, std::string_view clientName, std::string_view baseName,
                     std::string_view type, std::string_view subtype, std::string_view tempPath, int32_t size);

// Deletes, ignoring failures, every upload temporary file this run has made
// and not yet deleted: an upload never outlives its run, however it ends.
void DiscardUploads();

} // namespace cgi

// The multipart/form-data decoder: plain parts join FormFields, uploaded files
// are copied into temporary files and recorded in FileFields.
//
// The body is read through a window of at most kWindowSize characters
// (cgi/multipart_window.h); file data is written out pass by pass, so memory
// stays the same whatever the size of an upload.
#pragma once

#include "cgi/counted_table.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cgi {

struct FileField {
    std::string FieldName;
    std::string TempPath; // empty when no file was sent
    int32_t Size = 0;
    std::string ContentType;
    std::string ContentSubtype;
    std::string ClientFileName;
    std::string BaseFileName;
};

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

void DecodeMultiPart();
void DecodeMultiPartField(int16_t c);
void DecodeMultiPartFile(int16_t s);
std::string GetBoundryString();

// Tops the window up until it holds kWindowSize characters or the input has ended.
void FillBuffer();

// Creates the next free "uldr<n>.tmp" in TempDir, owner-only, in one exclusive step.
void MakeTempFile();

void StoreFileFields(std::string_view name, std::string_view clientName, std::string_view baseName,
                     std::string_view type, std::string_view subtype, std::string_view tempPath, int32_t size);

// Deletes, ignoring failures, every upload temporary file this run has made
// and not yet deleted: an upload never outlives its run, however it ends.
void DiscardUploads();

} // namespace cgi

// The multipart/form-data decoder: plain parts join FormFields, uploaded files
// are copied into temporary files and recorded in FileFields.
#pragma once

#include "cgi/counted_table.h"

#include <cstdint>
#include <string>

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

extern CountedTable<FileField> FileFields;

void DecodeMultiPart();

// Deletes, ignoring failures, every upload temporary file this run has made
// and not yet deleted: an upload never outlives its run, however it ends.
void DiscardUploads();

} // namespace cgi

#include "cgi/multipart.h"

#include "cgi/error_page.h"
#include "cgi/output.h"

namespace cgi {

CountedTable<FileField> FileFields;

void DecodeMultiPart() {
    Guarded("DecodeMultiPart", [] { platform::Raise(platform::ERR_INVALID_ARGUMENT); });
}

void DiscardUploads() {}

} // namespace cgi

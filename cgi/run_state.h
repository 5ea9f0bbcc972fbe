// The state of one run, all of it, in one place.
//
// The library's routines fill it; everything else reads it through the
// read-only names that the headers of its parts declare (cgi::Request,
// cgi::FormFields, cgi::FileFields, ...), so that no table changes behind the
// back of the routines that keep it and its indexes in step. ResetRun
// (cgi/run.h) gives a run a fresh one. Only the library's own files include
// this header.
#pragma once

#include "cgi/counted_table.h"
#include "cgi/field_table.h"
#include "cgi/multipart.h"
#include "cgi/multipart_window.h"
#include "cgi/request.h"
#include "platform/std_io.h"

#include <cstdint>
#include <string>

namespace cgi {

struct RunState {
    // Request start-up: the standard handles, the request record and every
    // environment entry.
    platform::Handle StdIn = platform::NoHandle;
    platform::Handle StdOut = platform::NoHandle;
    RequestRecord Request;
    CountedTable<NameValue> ExtraHeaders;

    // Output and the error context.
    std::string pendingOutput; // written to StdOut in large pieces
    bool outputHeld = false;   // HoldOutput: nothing written before the run ends
    bool HeaderSent = false;
    std::string ErrorFunction = "main";
    std::string ErrorInfo;
    std::string errorStatus; // SetErrorPageStatus: the error page's "Status:" value, "" for none
    int errorPageDepth = 0; // error pages begun; a failing page writer starts another

    // Form fields and accepted media types.
    FieldTable FormFields;
    CountedTable<NameValue> AcceptTypes;

    // The multipart decoder and its uploads.
    MultipartWindow window;
    int32_t BytesRemaining = 0;
    bool inputEnded = false; // a read delivered nothing: the body is shorter than CONTENT_LENGTH said
    std::string Boundary;
    std::string TempDir;
    int16_t TempCounter = 0;
    std::string TempPath;
    int16_t TempFileNo = 0;
    std::string unrecordedUpload; // the upload being written, from its creation until FileFields records it
    CountedTable<FileField> FileFields;
};

extern RunState run;

} // namespace cgi

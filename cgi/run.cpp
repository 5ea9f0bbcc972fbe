#include "cgi/run.h"

#include "cgi/error_page.h"
#include "cgi/html.h"
#include "cgi/initialize.h"
#include "cgi/multipart.h"
#include "cgi/output.h"
#include "cgi/text.h"
#include "platform/environment.h"
#include "platform/file_slots.h"
#include "platform/file_system.h"
#include "platform/temporary_files.h"

namespace cgi {
namespace {

void DeleteTemporaryFiles() {
    ErrorFunction = "main - deleting temporary files";
    while (FileCount() != 0) {
        const FileField& file = FileFields[FileCount()];
        if (!file.ClientFileName.empty()) {
            ErrorFunction = "main - delete file " + HtmlEscape(file.TempPath) + "<br>";
            platform::KillTemporary(file.TempPath);
        }
        FileFields.RemoveLast();
    }
}

int Serve(Application application) {
    try {
        if (LowerCase(platform::CommandLine()).find("interactive") != std::string::npos) {
            ShowInteractiveNotice();
            return 0;
        }
        Initialize();
        ErrorFunction = "main - call CGI_Main";
        application();
        ErrorFunction = "main - Ensuring all files closed";
        platform::CloseAll();
        DeleteTemporaryFiles();
        ErrorFunction = "main - end";
        FlushOutput();
        return 0;
    } catch (const platform::Failure& failure) {
        ReportStageFailure(failure);
    } catch (const std::bad_alloc&) {
        ReportStageFailure(platform::Failure(platform::ERR_OUT_OF_MEMORY));
    } catch (const std::exception&) {
        ReportStageFailure(platform::Failure(platform::ERR_INVALID_ARGUMENT));
    }
}

} // namespace

int Run(Application application) {
    ResetErrorContext();
    try {
        return Serve(application);
    } catch (const RunEnded& end) {
        // The error page and the early replies end the run here; files are
        // closed and uploads removed all the same.
        try {
            platform::CloseAll();
        } catch (const platform::Failure&) {
        }
        DiscardUploads();
        return end.exitCode;
    }
}

} // namespace cgi

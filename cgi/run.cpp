#include "cgi/run.h"

#include "cgi/error_page.h"
#include "cgi/html.h"
#include "cgi/initialize.h"
#include "cgi/multipart.h"
#include "cgi/output.h"
#include "cgi/run_state.h"
#include "cgi/text.h"
#include "platform/environment.h"
#include "platform/file_slots.h"
#include "platform/temporary_files.h"

namespace cgi {
namespace {

// Deletes the uploads the run recorded, from the last to the first.
void DeleteTemporaryFiles() {
    Guarded("main - deleting temporary files", [] {
        while (FileCount() != 0) {
            const FileField& file = FileFields[FileCount()];
            if (!file.ClientFileName.empty()) {
                Guarded("main - delete file " + HtmlEscape(file.TempPath) + "<br>",
                        [&] { platform::KillTemporary(file.TempPath); });
            }
            run.FileFields.RemoveLast();
        }
    });
}

// A run: its start-up (false when the run ends there), the application, then
// the clean-up, each stage under its own label.
template <class StartUp>
int Serve(Application application, StartUp&& startUp) {
    if (!Guarded("main", startUp)) return 0;
    Guarded("main - call CGI_Main", application);
    Guarded("main - Ensuring all files closed", [] { platform::CloseAll(); });
    DeleteTemporaryFiles();
    Guarded("main - end", [] { FlushOutput(); });
    return 0;
}

template <class StartUp>
int RunEndingAnyway(Application application, StartUp&& startUp) {
    ResetRun();
    try {
        return Serve(application, startUp);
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

} // namespace

int Run(Application application) {
    return RunEndingAnyway(application, [] {
        if (LowerCase(platform::CommandLine()).find("interactive") != std::string::npos) {
            ShowInteractiveNotice();
            return false;
        }
        Initialize();
        return true;
    });
}

int Run(Application application, const RequestSource& source) {
    return RunEndingAnyway(application, [&] {
        Initialize(source);
        return true;
    });
}

} // namespace cgi

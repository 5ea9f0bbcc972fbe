// Whole runs of the library served with stand-in applications: what the run
// does around the application, and how it reports what the application does.
#include "cgi/form_fields.h"
#include "cgi/multipart.h"
#include "cgi/output.h"
#include "cgi/run.h"
#include "platform/errors.h"
#include "tests/support/file_names.h"
#include "tests/unit/cgi_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cgi_test::ErrorPage;
using cgi_test::FailureInfo;
using cgi_test::MemoryFile;
using cgi_test::ScopedDrives;

constexpr const char* kExePath = "C:\\cgi-bin\\MorvaneWWW.exe";

// The stand-in applications.
void AnswerTheField() {
    cgi::SendHeader();
    cgi::Send("x=" + cgi::GetSmallField("x"));
}
void FailInItsOwnStep() { platform::Raise(platform::ERR_FILE_NOT_FOUND); }
void AskForAFieldOfAnEmptyTable() { cgi::GetSmallField("x"); }
void ReadTheUpload() { cgi::Send(cgi::FileFields[1].TempPath); }

struct RunCase {
    const char* name;
    cgi::Application application;
    std::vector<std::string> environment;
    std::string input;
    int exitCode;
    std::string output;
};

class RunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTest, ServesTheRequestWithTheApplication) {
    const RunCase& c = GetParam();
    ScopedDrives drives; // uploads go to its drive C
    MemoryFile input(c.input);
    MemoryFile output;
    EXPECT_EQ(cgi::Run(c.application, {c.environment, kExePath, input.handle(), output.handle()}), c.exitCode);
    EXPECT_EQ(output.Content(), c.output);
    // However the run ended, its uploads are gone.
    const std::string uploads = drives.root() + "/c/temp";
    if (testing_support::FileExists(uploads)) {
        EXPECT_EQ(testing_support::FileNames(uploads), std::vector<std::string>{});
    }
    cgi::ResetRun();
}

const std::string kUpload = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n\r\ndata\r\n--b--\r\n";
const std::vector<std::string> kUploadRequest = {"REQUEST_METHOD=POST", "CONTENT_TYPE=multipart/form-data; boundary=b",
                                                 "CONTENT_LENGTH=" + std::to_string(kUpload.size())};

INSTANTIATE_TEST_SUITE_P(
    Runs, RunTest,
    ::testing::Values(
        RunCase{"ApplicationSeesTheDecodedForm", AnswerTheField, {"REQUEST_METHOD=GET", "QUERY_STRING=x=%41"}, "", 0,
                "Content-type: text/html\r\n\r\nx=A\r\n"},
        RunCase{"FailureInTheApplicationNamesItsStage", FailInItsOwnStep, {"REQUEST_METHOD=GET", "QUERY_STRING=x=1"}, "", 1,
                ErrorPage(kExePath, "main - call CGI_Main", FailureInfo("main - call CGI_Main", 53, "File not found"))},
        RunCase{"FailureInALibraryRoutineNamesTheRoutine", AskForAFieldOfAnEmptyTable, {"REQUEST_METHOD=GET"}, "", 1,
                ErrorPage(kExePath, "GetSmallField", "<li>Function: GetSmallField<li>32757 Unknown form field</ul>")},
        RunCase{"UnhandledMethodEndsBeforeTheApplication", FailInItsOwnStep, {"REQUEST_METHOD=HEAD"}, "", 0,
                "Content-type: text/html\r\n\r\nUnhandled method\r\n"},
        RunCase{"UploadIsDeletedAtTheEnd", ReadTheUpload, kUploadRequest, kUpload, 0, "C:\\temp\\uldr0.tmp\r\n"},
        RunCase{"UploadIsDeletedAfterAFailureToo", FailInItsOwnStep, kUploadRequest, kUpload, 1,
                ErrorPage(kExePath, "main - call CGI_Main", FailureInfo("main - call CGI_Main", 53, "File not found"))}),
    [](const ::testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

} // namespace

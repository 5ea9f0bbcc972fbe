// Whole runs with multipart bodies: the pages of a failing upload, and no
// upload temporary file left behind however the run ends.
#include "tests/support/file_names.h"
#include "tests/support/process_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::FileExists;
using testing_support::MakeFolders;
using testing_support::ProcessRequest;
using testing_support::ProcessResult;
using testing_support::ReadTextFile;
using testing_support::RunProcess;
using testing_support::TempFolder;
using testing_support::WriteTextFile;

// The boundary that opens every part and that PostRequest announces in CONTENT_TYPE; the part
// builders and the request must use the same value, or the executable finds no parts.
constexpr const char* kBoundary = "----formdata-boundary-4f2a";

// A file part is the "--" boundary line, a Content-Disposition with name and filename, an
// octet-stream Content-Type, a blank line, the raw data and a closing CRLF. Called with an empty
// fileName and data, it still yields a whole part with filename="".
std::string FilePart(const std::string& name, const std::string& fileName, const std::string& data) {
    return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" +
           fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n";
}

// A plain field part has no Content-Type line, so the blank line comes straight after the
// disposition; the error-page cases show that a typed plain part is rejected.
std::string FieldPart(const std::string& name, const std::string& value) {
    return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
}

// The final delimiter is the boundary followed by "--". Bodies built without it end inside their
// last part.
std::string Closing() { return std::string("--") + kBoundary + "--\r\n"; }

// The seed is fixed, so equal sizes give equal bytes and a failure repeats on every run. Any byte
// value from 0 to 255 can occur, including CR, LF and '-', so the file data is not limited to
// text.
std::string RandomBytes(size_t size) {
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string result(size, '\0');
    for (char& c : result) c = static_cast<char>(byte(generator));
    return result;
}

// The executable lies in the emulated drive C, so its temporary folder is $MORVANE_ROOT/c/temp.
class MultipartUpload : public ::testing::Test {
protected:
    // Each test gets a fresh TempFolder as the drives root, with the executable copied to
    // C:\cgi-bin. The temp folder is not made here; a test that needs it before the run creates it
    // itself.
    void SetUp() override {
        MakeFolders(root_.path() + "/c/cgi-bin");
        exe_ = root_.path() + "/c/cgi-bin/MorvaneWWW.exe";
        std::filesystem::copy_file(MORVANE_EXE, exe_);
        // owner_all includes execute permission, which RunProcess needs to start the copy.
        std::filesystem::permissions(exe_, std::filesystem::perms::owner_all);
    }

    // CONTENT_LENGTH is passed as text, so a test can send a value that disagrees with the body,
    // such as "60000" or "-1".
    ProcessRequest PostRequest(const std::string& body, const std::string& contentLength) const {
        return ProcessRequest{exe_,
                              {},
                              {"MORVANE_ROOT=" + root_.path(), "REQUEST_METHOD=POST",
                               std::string("CONTENT_TYPE=multipart/form-data; boundary=") + kBoundary,
                               "CONTENT_LENGTH=" + contentLength},
                              body};
    }
    ProcessResult Post(const std::string& body, const std::string& contentLength) const {
        return RunProcess(PostRequest(body, contentLength));
    }
    ProcessResult Post(const std::string& body) const { return Post(body, std::to_string(body.size())); }

    std::string TempFolderPath() const { return root_.path() + "/c/temp"; }

    // Tests compare this list with exact expected lists, so any upload left behind shows up as an
    // extra name.
    std::vector<std::string> TempFiles() const { return testing_support::FileNames(TempFolderPath()); }

    TempFolder root_;
    std::string exe_;
};

// Returns the text from the first match of start up to the CRLF after it. For example, in
// "x<b>F:</b>y<br>\r\n" with start "<b>F:</b>" it gives "<b>F:</b>y<br>". If start is absent, it
// returns a marker that names it, so the failing EXPECT shows what was looked for.
std::string Line(const std::string& page, const std::string& start) {
    const size_t at = page.find(start);
    if (at == std::string::npos) return "(missing " + start + ")";
    return page.substr(at, page.find("\r\n", at) - at);
}

TEST_F(MultipartUpload, UploadsAreGoneWhenTheRunEnds) {
    MakeFolders(TempFolderPath());
    // A file that follows the upload naming pattern already sits in the temp folder; the run must
    // delete only its own uploads and leave this one unchanged.
    WriteTextFile(TempFolderPath() + "/uldr0.tmp", "an earlier run's");
    // 3 << 20 is 3 MiB of random data. The middle part has no filename and no data, and the last
    // is small, so one body covers several shapes of upload.
    const std::string body = FieldPart("user", "bob") + FilePart("a", "C:\\a.bin", RandomBytes(3 << 20)) +
                             FilePart("b", "", "") + FilePart("c", "c.txt", "small") + Closing();
    const ProcessResult result = Post(body);
    // The error pages name a DecodeMultiPart function, so the absence of that name in the output
    // marks a decode that did not fail.
    EXPECT_EQ(result.out.find("DecodeMultiPart"), std::string::npos) << result.out;
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"uldr0.tmp"});
    EXPECT_EQ(ReadTextFile(TempFolderPath() + "/uldr0.tmp"), "an earlier run's");
}

TEST_F(MultipartUpload, UploadsAreGoneWhenTheReaderOfThePageHasLeft) {
    // The client (or the server giving up on it) closed the pipe the page goes
    // to: the page is lost, but the run still ends by deleting the upload.
    const std::string body = FieldPart("user", "bob") + FilePart("a", "a.bin", RandomBytes(100000)) + Closing();
    ProcessRequest request = PostRequest(body, std::to_string(body.size()));
    // With readerGone set, nobody reads the page, so the child's writes to standard output fail.
    request.readerGone = true;
    const ProcessResult result = RunProcess(request);
    // The child must not be ended by a signal, such as SIGPIPE from the pipe with no reader,
    // before it removes the upload.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(MultipartUpload, UploadsAreGoneWhenTheRunIsToldToStop) {
    // A web server stops a program whose client has gone away with SIGTERM;
    // an operator's Ctrl-C or hang-up sends SIGINT or SIGHUP. The body stalls
    // inside a second file, so the signal finds one upload recorded and one
    // half written.
    const std::string head = FieldPart("user", "bob") + FilePart("a", "a.bin", RandomBytes(50000)) +
                             FilePart("b", "b.bin", RandomBytes(200000)).substr(0, 100000);
    // Each signal gets its own child, pipe and pair of uploads. SCOPED_TRACE tags any failure with
    // the signal number.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int input[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // CONTENT_LENGTH of 400000 is more than head holds, so the child waits for the rest of the
        // second file. Its output and errors go to /dev/null.
        const pid_t child = testing_support::StartProcess(exe_, {}, PostRequest(head, "400000").environment,
                                                          input[0], nowhere, nowhere);
        ::close(nowhere);
        ::close(input[0]);
        // The write end stays open after this, so the child blocks waiting for more input instead
        // of reaching end of input.
        ASSERT_EQ(::write(input[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));

        // Polls every 5 ms for up to 20 seconds until the child has created the temp folder and
        // two files are in it. The folder check comes first because the child creates that folder.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((!std::filesystem::exists(TempFolderPath()) || TempFiles().size() < 2) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(TempFiles().size(), 2u) << "both uploads are on disk while the body stalls";
        ::kill(child, signal);
        int status = 0;
        // The child is reaped before the folder is checked, so the listing below is the one it
        // left at exit.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(input[1]);
        // The child must still end by the signal itself, not by a normal exit, after removing its
        // uploads.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ends by the signal, status " << status;
        EXPECT_EQ(TempFiles(), std::vector<std::string>{});
    }
}

// Every case produces an error page. Because part of file a was already written, the temp folder
// must exist afterwards, and it must be empty.
TEST_F(MultipartUpload, ErrorPagesLeaveNoUploadBehind) {
    // first stops right after file a's data, with no boundary after it; each case appends more
    // parts or nothing.
    const std::string first = FieldPart("user", "bob") + FilePart("a", "a.bin", RandomBytes(100000));
    const std::string second = FilePart("b", "b.bin", RandomBytes(50000));
    struct Case {
        std::string label;
        std::string body;
        std::string contentLength;
        std::string function;
        std::string info;
    };
    // An empty contentLength means the body's own size is sent. "60000" ends the input inside file
    // a's 100000 bytes, "0" goes with an empty body, and "-1" is a negative length.
    const std::vector<Case> cases = {
        {"input ends inside the second file", first + second, "", "DecodeMultiPartFile",
         "<b>Error info:</b>Error in data - the input ended before the boundary marker that ends the file b.bin of "
         "the field b"},
        {"CONTENT_LENGTH ends inside the first file", first + second + Closing(), "60000", "DecodeMultiPartFile",
         "<b>Error info:</b>Error in data - the input ended before the boundary marker that ends the file a.bin of "
         "the field a"},
        {"a broken part after a file", first + std::string("--") + kBoundary + "\r\nContent-Disposition: inline\r\n",
         "", "DecodeMultiPart",
         "<b>Error info:</b>Multipart/form-data - expected 'Content-Disposition: form-data; name=', but string not "
         "found<br>Data found was Content-Disposition: inline"},
        {"a plain part with a type after a file",
         first + std::string("--") + kBoundary +
             "\r\nContent-Disposition: form-data; name=\"n\"\r\nContent-Type: text/plain\r\n\r\nx\r\n" + Closing(),
         "", "DecodeMultiPart - call DecodeMultiPartField",
         "<b>Error info:</b>Found field name of n<br>but this was not followed by the expected blank line<br>"
         "Remaining data was Content-Type: text/plain"},
        {"empty body", "", "0", "DecodeMultiPart",
         "<b>Error info:</b><li>Function: DecodeMultiPart<li>Error: 5 - Invalid procedure call or argument</ul>"},
        {"negative CONTENT_LENGTH", first, "-1", "FillBuffer",
         "<b>Error info:</b><li>Function: FillBuffer<li>Error: 5 - Invalid procedure call or argument</ul>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProcessResult result = c.contentLength.empty() ? Post(c.body) : Post(c.body, c.contentLength);
        // rfind with start position 0 can only match at offset 0, so this checks that the page
        // begins with the CGI header and the error title.
        EXPECT_EQ(result.out.rfind("Content-type: text/html\r\n\r\n<html><head><title>Error in "
                                   "C:\\cgi-bin\\MorvaneWWW.exe</title>\r\n",
                                   0),
                  0u)
            << result.out.substr(0, 300);
        EXPECT_EQ(Line(result.out, "<b>Function:</b>"), "<b>Function:</b>" + c.function + "<br>");
        EXPECT_EQ(Line(result.out, "<b>Error info:</b>"), c.info);
        // ASSERT ends the whole test at the first case without a temp folder, since listing a
        // missing folder would say nothing about cleanup.
        ASSERT_TRUE(FileExists(TempFolderPath()));
        EXPECT_TRUE(TempFiles().empty());
    }
}

} // namespace

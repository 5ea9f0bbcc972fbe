// The multipart decoder driven through its real window: bodies are read from
// a file on standard input, in pieces as small as a read cap makes them, and
// uploads are compared byte for byte in their temporary files.
#include "cgi/delimiter_search.h"
#include "cgi/error_page.h"
#include "cgi/form_fields.h"
#include "cgi/multipart.h"
#include "cgi/multipart_window.h"
#include "cgi/output.h"
#include "cgi/request.h"
#include "cgi/run.h"
#include "platform/file_slots.h"
#include "platform/std_io.h"
#include "tests/support/error_page.h"
#include "tests/support/file_names.h"
#include "tests/support/process_runner.h"
#include "tests/unit/cgi_test_support.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using cgi_test::MemoryFile;
using cgi_test::ScopedDrives;
using testing_support::FileExists;
using testing_support::MakeFolders;
using testing_support::ReadTextFile;
using testing_support::WriteTextFile;

constexpr const char* kBoundary = "----WebKitFormBoundary7MA4YWxkTrZu0gW";

struct Part {
    std::string name;                        // pasted between the quotes
    std::optional<std::string> fileName;     // a file part when set
    std::optional<std::string> contentType;  // its Content-Type line when set
    std::string data;
};

std::string Body(const std::vector<Part>& parts, const std::string& boundary = kBoundary) {
    std::string body;
    for (const Part& part : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (part.fileName) body += "; filename=\"" + *part.fileName + "\"";
        body += "\r\n";
        if (part.contentType) body += "Content-Type: " + *part.contentType + "\r\n";
        body += "\r\n" + part.data + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string result(size, '\0');
    for (char& c : result) c = static_cast<char>(byte(generator));
    return result;
}

// Data that keeps almost meeting the delimiter: CR LF pairs, "--", and the
// delimiter with one character changed, at every offset a window may cut.
std::string NearBoundaryBytes(size_t size) {
    const std::string delimiter = std::string("\r\n--") + kBoundary;
    std::string result;
    for (size_t i = 0; result.size() < size; ++i) {
        std::string almost = delimiter;
        almost[4 + i % (almost.size() - 4)] ^= 1;
        result += almost;
        result += (i % 3 == 0) ? "\r\n" : (i % 3 == 1) ? "\r\n-" : "\r";
    }
    result.resize(size);
    return result;
}

class MultipartTest : public ::testing::Test {
protected:
    void TearDown() override {
        cgi::DiscardUploads();
        cgi::ResetRun();
        platform::CloseAll();
        platform::SetReadSizeCap(0);
    }

    // Starts a fresh run of a POST of `contentType_`, announcing `length` bytes, reading `input`.
    void StartRequest(int32_t length, platform::Handle input = platform::NoHandle) {
        cgi::ResetRun();
        cgi::CaptureRequest({{"REQUEST_METHOD=POST", "CONTENT_TYPE=" + contentType_, "CONTENT_LENGTH=" + std::to_string(length)},
                             exePath_, input, out_.handle()});
    }

    // Decodes `body` in a fresh run, as CONTENT_LENGTH `length` (the body's size when not given) announces it.
    void Decode(const std::string& body, int32_t readCap = 0, std::optional<int32_t> length = std::nullopt) {
        in_.emplace(body);
        StartRequest(length ? *length : static_cast<int32_t>(body.size()), in_->handle());
        platform::SetReadSizeCap(readCap);
        cgi::DecodeMultiPart();
    }

    // Decodes `body` expecting the run to end with a page; answers the page.
    std::string DecodeToPage(const std::string& body, int32_t readCap = 0, std::optional<int32_t> length = std::nullopt) {
        EXPECT_THROW(Decode(body, readCap, length), cgi::RunEnded);
        return out_.Content();
    }

    std::string Uploaded(int16_t entry) const {
        return ReadTextFile(cgi_test::SystemPath(cgi::FileFields[entry].TempPath));
    }

    void ClearOutput() { out_.Clear(); }

    std::string TempFolderPath() const { return drives_.root() + "/c/temp"; }

    // None before the folder is made.
    std::vector<std::string> TempFiles() const {
        return FileExists(TempFolderPath()) ? testing_support::FileNames(TempFolderPath()) : std::vector<std::string>{};
    }

    ScopedDrives drives_;
    std::string exePath_ = "C:\\cgi-bin\\MorvaneWWW.exe";
    std::string contentType_ = std::string("multipart/form-data; boundary=") + kBoundary;
    std::optional<MemoryFile> in_;
    MemoryFile out_;
};

// A browser's form: text fields, files large and small, binary data that
// holds CR LF pairs and near-delimiters, and a file input left empty; read
// whole and in pieces of 1, 7 and 4096 bytes.
TEST_F(MultipartTest, BrowserFormArrivesWholeHoweverTheInputIsCut) {
    const std::string large = RandomBytes(100000, 1);
    const std::string nearBoundary = NearBoundaryBytes(70000);
    const std::string body = "preamble ignored\r\n" +
                             Body({{"user", {}, {}, "bob"},
                                   {"comment", {}, {}, "two\r\nlines -- and --" + std::string(kBoundary, 10)},
                                   {"report", "C:\\dir\\report.bin", "application/octet-stream", large},
                                   {"near", "near.txt", "text/plain", nearBoundary},
                                   {"none", "", "application/octet-stream", ""},
                                   {"small", "small.txt", "text/plain", "x"},
                                   {"empty", "zero.txt", "text/plain", ""},
                                   {"last", {}, {}, ""}});
    for (const int32_t cap : {0, 1, 7, 4096}) {
        SCOPED_TRACE("read cap " + std::to_string(cap));
        Decode(body, cap);

        ASSERT_EQ(cgi::FormFields.Count(), 3);
        EXPECT_EQ(cgi::GetSmallField("user"), "bob");
        EXPECT_EQ(cgi::GetSmallField("comment"), "two\r\nlines -- and --" + std::string(kBoundary, 10));
        EXPECT_EQ(cgi::GetSmallField("last"), "");

        ASSERT_EQ(cgi::FileFields.Count(), 5);
        const cgi::FileField& report = cgi::FileFields[1];
        EXPECT_EQ(report.FieldName, "report");
        EXPECT_EQ(report.TempPath, "C:\\temp\\uldr0.tmp");
        EXPECT_EQ(report.Size, 100000);
        EXPECT_EQ(report.ContentType, "application");
        EXPECT_EQ(report.ContentSubtype, "octet-stream");
        EXPECT_EQ(report.ClientFileName, "C:\\dir\\report.bin");
        EXPECT_EQ(report.BaseFileName, "report.bin");
        EXPECT_TRUE(Uploaded(1) == large);

        EXPECT_EQ(cgi::FileFields[2].TempPath, "C:\\temp\\uldr1.tmp");
        EXPECT_EQ(cgi::FileFields[2].Size, 70000);
        EXPECT_TRUE(Uploaded(2) == nearBoundary);

        const cgi::FileField& none = cgi::FileFields[3];
        EXPECT_EQ(none.FieldName, "none");
        EXPECT_EQ(none.ClientFileName, "");
        EXPECT_EQ(none.TempPath, "");
        EXPECT_EQ(none.Size, 0);
        EXPECT_EQ(none.ContentType, "");

        EXPECT_EQ(cgi::FileFields[4].TempPath, "C:\\temp\\uldr2.tmp");
        EXPECT_EQ(Uploaded(4), "x");
        EXPECT_EQ(cgi::FileFields[5].TempPath, "C:\\temp\\uldr3.tmp");
        EXPECT_EQ(cgi::FileFields[5].Size, 0);
        EXPECT_EQ(Uploaded(5), "");
        EXPECT_EQ(TempFiles().size(), 4u);

        cgi::DiscardUploads();
        EXPECT_EQ(cgi::FileFields.Count(), 0);
        EXPECT_TRUE(TempFiles().empty());
    }
}

// Files whose closing delimiter falls at every place around the edge of the
// window, including across two reads.
TEST_F(MultipartTest, DelimiterAcrossTheWindowEdgeIsFound) {
    for (size_t size = 29880; size <= 30020; ++size) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        const std::string data = NearBoundaryBytes(size);
        Decode(Body({{"f", "f.bin", {}, data}, {"after", {}, {}, "ok"}}), size % 2 == 0 ? 0 : 4096);
        ASSERT_EQ(cgi::FileFields.Count(), 1);
        ASSERT_EQ(cgi::FileFields[1].Size, static_cast<int32_t>(size));
        ASSERT_TRUE(Uploaded(1) == data);
        ASSERT_EQ(cgi::GetSmallField("after"), "ok");
        cgi::DiscardUploads();
    }
}

// Files whose ends fall at and around the edges of the pieces an upload is
// written in, of the blocks read ahead and of the buffer's room, with the
// file's data starting at different offsets of the input, read whole and in
// pieces: each arrives whole, and the form goes on after it.
TEST_F(MultipartTest, LargeFilesArriveWholeAtEveryBlockEdge) {
    const size_t piece = cgi::kKeptRoom;
    const size_t block = cgi::kReadAheadSize;
    const size_t window = static_cast<size_t>(cgi::kWindowSize);
    struct Case {
        size_t size;     // of the file
        size_t before;   // characters of a field before it
        int32_t cap;     // on each read
    };
    const Case cases[] = {
        {piece - 1, 0, 0},         {piece, 0, 0},
        {piece + 1, 1, 0},         {2 * piece, 5, 4096},
        {block - 1, 0, 0},         {block, 0, 0},
        {block + 1, 0, 4096},      {block + window, 100, 0},
        {block + piece - 41, 0, 0}, {2 * block + piece + 7, 3000, 0},
        {3 * block - 1, 0, 65537}, {3 * block + 2 * piece, 31, 0},
        {4 * block + 12345, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("file of ")
                         .append(std::to_string(c.size))
                         .append(" bytes after ")
                         .append(std::to_string(c.before))
                         .append(", read cap ")
                         .append(std::to_string(c.cap)));
        const std::string data = c.size % 2 == 0 ? RandomBytes(c.size, static_cast<unsigned>(c.size))
                                                 : NearBoundaryBytes(c.size);
        Decode(Body({{"before", {}, {}, std::string(c.before, 'b')}, {"f", "f.bin", {}, data}, {"after", {}, {}, "ok"}}),
               c.cap);
        ASSERT_EQ(cgi::FileFields.Count(), 1);
        ASSERT_EQ(cgi::FileFields[1].Size, static_cast<int32_t>(c.size));
        ASSERT_TRUE(Uploaded(1) == data);
        ASSERT_EQ(cgi::GetSmallField("before"), std::string(c.before, 'b'));
        ASSERT_EQ(cgi::GetSmallField("after"), "ok");
        cgi::DiscardUploads();
    }
}

TEST_F(MultipartTest, HostileFileContentsArriveWhole) {
    const std::string crlf = [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "\r\n";
        return s;
    }();
    std::string runs;
    while (runs.size() < 100000) runs += std::string("\r\n--") + std::string(kBoundary).substr(0, 36) + "X";
    for (const std::string& data : {crlf, runs, std::string(40000, '-')}) {
        Decode(Body({{"f", "f.bin", {}, data}}), 7);
        ASSERT_EQ(cgi::FileFields.Count(), 1);
        EXPECT_TRUE(Uploaded(1) == data);
        cgi::DiscardUploads();
    }
}

TEST_F(MultipartTest, BaseNamesAndMediaTypes) {
    struct Case {
        std::string clientName;
        std::optional<std::string> contentType;
        std::string baseName, type, subtype;
    };
    const std::vector<Case> cases = {
        {"C:\\dir\\report.txt", "text/plain", "report.txt", "text", "plain"},
        {"C:report.txt", "image/svg+xml", "report.txt", "image", "svg+xml"},
        {"/home/u/notes.md", "weird", "notes.md", "weird", ""},
        {"plain.txt", {}, "plain.txt", "", ""},
        {"a/b\\c:d", "a/b/c", "d", "a", "b/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clientName);
        Decode(Body({{"f", c.clientName, c.contentType, "DATA"}}));
        ASSERT_EQ(cgi::FileFields.Count(), 1);
        EXPECT_EQ(cgi::FileFields[1].ClientFileName, c.clientName);
        EXPECT_EQ(cgi::FileFields[1].BaseFileName, c.baseName);
        EXPECT_EQ(cgi::FileFields[1].ContentType, c.type);
        EXPECT_EQ(cgi::FileFields[1].ContentSubtype, c.subtype);
        EXPECT_EQ(Uploaded(1), "DATA"); // with or without a Content-Type line, data start after the blank line
        cgi::DiscardUploads();
    }
}

TEST_F(MultipartTest, NamesAndValuesAsSent) {
    const std::string body = "--" + std::string(kBoundary) +
                             "\r\nContent-Disposition: form-data; name=abc\r\n\r\nunquoted\r\n" +
                             Body({{"x", {}, {}, "1"}, {"x", {}, {}, "2"}, {"mixed\"", {}, {}, "3"}});
    Decode(body);
    ASSERT_EQ(cgi::FormFields.Count(), 3);
    EXPECT_EQ(cgi::FormFields[1].Name, "b"); // an unquoted name loses its first and last characters
    EXPECT_EQ(cgi::FormFields[1].Value, "unquoted");
    EXPECT_EQ(cgi::GetSmallField("x"), "\"1\",\"2\"");
    EXPECT_EQ(cgi::FormFields[3].Name, "mixed\"");
}

TEST_F(MultipartTest, BodyEndingAfterADelimiterLineFinishes) {
    std::string body = Body({{"a", {}, {}, "1"}});
    body.resize(body.size() - std::string("--\r\n").size() - std::string(kBoundary).size());
    body += std::string(kBoundary) + "\r\n";
    Decode(body);
    EXPECT_EQ(cgi::GetSmallField("a"), "1");
}

#ifndef _WIN32
// Linux links in the temporary folder and Linux file modes. On Windows the
// files' exclusive creation and access list are checked against the
// executable (tests/windows/run_windows_tests.sh).
TEST_F(MultipartTest, TemporaryFilesAreNewAndOwnerOnly) {
    MakeFolders(TempFolderPath());
    WriteTextFile(TempFolderPath() + "/ULDR0.TMP", "someone else's");
    WriteTextFile(drives_.root() + "/target", "not to be touched");
    ASSERT_EQ(::symlink((drives_.root() + "/target").c_str(), (TempFolderPath() + "/uldr1.tmp").c_str()), 0);
    ASSERT_EQ(::symlink((drives_.root() + "/nowhere").c_str(), (TempFolderPath() + "/uldr2.tmp").c_str()), 0);

    Decode(Body({{"a", "a.txt", {}, "first"}, {"b", "b.txt", {}, "second"}}));
    ASSERT_EQ(cgi::FileFields.Count(), 2);
    EXPECT_EQ(cgi::FileFields[1].TempPath, "C:\\temp\\uldr3.tmp");
    EXPECT_EQ(cgi::FileFields[2].TempPath, "C:\\temp\\uldr4.tmp");
    EXPECT_EQ(cgi::TempCounter, 5);
    EXPECT_EQ(Uploaded(1), "first");
    struct stat info {};
    ASSERT_EQ(::stat((TempFolderPath() + "/uldr3.tmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    cgi::DiscardUploads();
    EXPECT_EQ(ReadTextFile(TempFolderPath() + "/ULDR0.TMP"), "someone else's");
    EXPECT_EQ(ReadTextFile(drives_.root() + "/target"), "not to be touched");
    EXPECT_FALSE(FileExists(drives_.root() + "/nowhere"));
    EXPECT_FALSE(FileExists(TempFolderPath() + "/uldr3.tmp"));
    EXPECT_FALSE(FileExists(TempFolderPath() + "/uldr4.tmp"));
}
#endif

TEST_F(MultipartTest, MissingTemporaryFolderThatCannotBeMadeIsReported) {
    exePath_ = "Q:\\cgi-bin\\MorvaneWWW.exe"; // drive q has no folder
    const std::string page = DecodeToPage(Body({{"f", "f.txt", {}, "data"}}));
    EXPECT_EQ(testing_support::PageFunction(page), "MakeTempFile");
    EXPECT_EQ(testing_support::PageErrorInfo(page), "<li>Function: MakeTempFile<li>Error: 76 - Path not found</ul>");
}

// Every way a body can be wrong gives its page, and leaves no upload behind.
TEST_F(MultipartTest, MalformedBodiesGiveTheirPages) {
    const std::string b = std::string("--") + kBoundary;
    const std::string disposition = "\r\nContent-Disposition: form-data; name=";
    struct Case {
        std::string label;
        std::string body;
        std::string function;
        std::string info;
    };
    const std::string wrongHeader = b + "\r\nContent-Type: text/plain; name=\"a\"\r\n\r\nv\r\n" + b + "--\r\n";
    const std::string fieldWithType = b + disposition + "\"note\"\r\nContent-Type: text/plain\r\n\r\nv\r\n" + b + "--\r\n";
    const std::string noBlank = b + disposition + "\"f\";filename=\"x\"\r\n\r\nv\r\n" + b + "--\r\n";
    const std::string noFileName = b + disposition + "\"f\"; size=3\r\n\r\nv\r\n" + b + "--\r\n";
    const std::string unterminatedField = b + disposition + "\"<a>\"\r\n\r\nvalue & more";
    const std::vector<Case> cases = {
        {"short", b + "\r\nContent-Disposition:", "DecodeMultiPart",
         "Multipart/form-data - expected 'Content-Disposition: form-data; name=', but string not found<br>Data found "
         "was Content-Disposition:"},
        {"wrong header", wrongHeader, "DecodeMultiPart",
         "Multipart/form-data - expected 'Content-Disposition: form-data; ', but not enough data left<br>Remaining "
         "data was Content-Type: text/plain; name=&quot;a&quot;\r\n\r\nv\r\n" +
             b + "--\r\n"},
        {"field with a type", fieldWithType, "DecodeMultiPart - call DecodeMultiPartField",
         "Found field name of note<br>but this was not followed by the expected blank line<br>Remaining data was "
         "Content-Type: text/plain\r\n\r\nv\r\n" +
             b + "--\r\n"},
        {"no blank after the semicolon", noBlank, "DecodeMultiPart - call DecodeMultiPartFile",
         "Found field name of f<br>but this was not followed by the expected '; '<br>Remaining data was "
         ";filename=&quot;x&quot;\r\n\r\nv\r\n" +
             b + "--\r\n"},
        {"no file name", noFileName, "DecodeMultiPart - call DecodeMultiPartFile",
         "Found field name of f but did not fine expected file name<br><br>Remaining data was ; size=3\r\n\r\nv\r\n" +
             b + "--\r\n"},
        {"unterminated field", unterminatedField, "DecodeMultiPartField",
         "Error in data - found the field name, but did not find the boundry marker to mark the end of the field "
         "value<br>Remaining data was value &amp; more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearOutput();
        const std::string page = DecodeToPage(c.body, 3);
        EXPECT_EQ(testing_support::PageFunction(page), c.function);
        EXPECT_EQ(testing_support::PageErrorInfo(page), c.info);
        EXPECT_EQ(page.rfind("Content-type: text/html\r\n\r\n<html><head><title>Error in C:\\cgi-bin\\MorvaneWWW.exe", 0), 0u);
    }
}

TEST_F(MultipartTest, InvalidArgumentPages) {
    struct Case {
        std::string label;
        std::string body;
        std::optional<int32_t> length;
        std::string function;
    };
    const std::string b = std::string("--") + kBoundary;
    const std::vector<Case> cases = {
        {"empty body", "", 0, "DecodeMultiPart"},
        {"negative length", Body({{"a", {}, {}, "1"}}), -5, "FillBuffer"},
        {"no boundary in the body", "no boundary here", {}, "DecodeMultiPart"},
        {"field value without its CR LF", b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n" + b + "--",
         {}, "DecodeMultiPartField"},
        {"cut inside the file name", b + "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"abc", {},
         "DecodeMultiPartFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearOutput();
        const std::string page = DecodeToPage(c.body, 0, c.length);
        EXPECT_EQ(testing_support::PageErrorInfo(page), "<li>Function: " + c.function +
                                           "<li>Error: 5 - Invalid procedure call or argument</ul>");
    }
}

// Input that ends inside a file, at any point and however it is cut into
// reads, ends the run with a page and leaves nothing on disk.
TEST_F(MultipartTest, InputEndingInsideAFileGivesAPageAndLeavesNoFile) {
    const std::string data = RandomBytes(70000, 2);
    const std::string body = Body({{"a", {}, {}, "1"}, {"f", "big<1>.bin", {}, data}});
    const size_t dataStart = body.find(data);
    const std::string expected =
        "Error in data - the input ended before the boundary marker that ends the file "
        "big&lt;1&gt;.bin of the field f";
    struct Case {
        size_t supplied; // bytes actually on standard input; CONTENT_LENGTH announces the whole body
        int32_t cap;
    };
    for (const Case c : {Case{dataStart, 0}, Case{dataStart + 1, 1}, Case{dataStart + 10, 0},
                         Case{dataStart + 30000, 7}, Case{dataStart + 65000, 4096}, Case{body.size() - 12, 0},
                         Case{body.size() - 5, 3}}) {
        SCOPED_TRACE(c.supplied);
        ClearOutput();
        const std::string page = DecodeToPage(body.substr(0, c.supplied), c.cap, static_cast<int32_t>(body.size()));
        EXPECT_EQ(testing_support::PageFunction(page), "DecodeMultiPartFile");
        EXPECT_EQ(testing_support::PageErrorInfo(page), expected);
        EXPECT_EQ(TempFiles().size(), 1u); // the half-written file, until the run's end discards it
        cgi::DiscardUploads();
        EXPECT_TRUE(TempFiles().empty());
    }
    // A CONTENT_LENGTH that stops inside the file is the same as input that ends there.
    ClearOutput();
    EXPECT_EQ(testing_support::PageErrorInfo(DecodeToPage(body, 0, static_cast<int32_t>(dataStart + 40000))), expected);
}

// A later failure ends the run with the files already recorded still on
// disk; the run's end removes them and the one being written.
TEST_F(MultipartTest, DiscardRemovesRecordedAndHalfWrittenFiles) {
    std::string body = Body({{"a", "a.txt", {}, "first"}, {"b", "b.txt", {}, RandomBytes(50000, 3)}});
    body.resize(body.size() - 100);
    DecodeToPage(body, 0, static_cast<int32_t>(body.size()));
    ASSERT_EQ(cgi::FileFields.Count(), 1);
    EXPECT_EQ(TempFiles().size(), 2u);
    cgi::DiscardUploads();
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(cgi::FileFields.Count(), 0);
}

TEST_F(MultipartTest, BoundaryParameterIsTakenAsItStands) {
    struct Case {
        std::string contentType, boundary;
    };
    for (const Case& c : {Case{"multipart/form-data; boundary=abc", "abc"},
                          Case{"multipart/form-data; boundary=\"abc\"; charset=x", "\"abc\"; charset=x"},
                          Case{"multipart/form-data; Boundary=abc", "t/form-data; Boundary=abc"},
                          Case{"multipart", "t"}, Case{"multipar", ""}}) {
        contentType_ = c.contentType;
        StartRequest(0);
        EXPECT_EQ(cgi::GetBoundryString(), c.boundary);
    }
}

TEST(MultipartWindow, DelimiterSearchSkipsWhatItHasSeenButFindsTheFirstOccurrence) {
    const MemoryFile input("xx--ab" + std::string(100, 'y') + "--ab--ab");
    const platform::Handle fd = input.handle();
    cgi::MultipartWindow window;
    window.Reset();
    platform::SetReadSizeCap(0);
    ASSERT_EQ(window.ReadOnce(fd, 5), 5); // "xx--a": no whole delimiter yet
    EXPECT_EQ(window.FindDelimiter("--ab"), 0);
    ASSERT_EQ(window.ReadOnce(fd, 50), 50);
    EXPECT_EQ(window.FindDelimiter("--ab"), 3); // straddled the reads
    window.Drop(6);
    ASSERT_EQ(window.ReadOnce(fd, 100), 59); // all that is left
    EXPECT_EQ(window.FindDelimiter("--ab"), 101);
    EXPECT_EQ(window.FindDelimiter("y--"), 100); // another needle starts afresh
    EXPECT_EQ(window.Find(""), 1);
    EXPECT_THROW(window.Drop(-1), platform::Failure);
    EXPECT_THROW(window.Drop(window.Length() + 1), platform::Failure);
    window.Drop(window.Length());
    EXPECT_EQ(window.Find(""), 0);
}

// Characters kept behind the window stay as they were read while the window
// goes on reading, the buffer moved back to its start included; the window's
// text and positions are the same as with characters dropped.
TEST(MultipartWindow, KeptCharactersStayWhileTheWindowReadsOn) {
    const std::string input = RandomBytes(5 * static_cast<size_t>(cgi::kReadAheadSize) + 777, 4);
    const MemoryFile file(input);
    platform::SetReadSizeCap(0);
    cgi::MultipartWindow window;
    window.Reset();
    size_t keptFrom = 0; // offset in `input` of the first kept character
    size_t windowFrom = 0;
    int64_t remaining = static_cast<int64_t>(input.size());
    for (size_t pass = 0; remaining > 0 || window.Length() > 0; ++pass) {
        // Below the limit whenever the window reads, as the decoder keeps it.
        if (window.ReadAhead() < int64_t{cgi::kWindowSize} - window.Length()) {
            const size_t forget = window.Kept().size() - window.Kept().size() % static_cast<size_t>(cgi::kKeptRoom);
            window.ForgetKept(forget);
            keptFrom += forget;
        }
        while (remaining > 0 && window.Length() < cgi::kWindowSize) {
            const int32_t count = static_cast<int32_t>(std::min<int64_t>(cgi::kWindowSize - window.Length(), remaining));
            const int32_t got = window.ReadOnce(file.handle(), count, remaining);
            ASSERT_GT(got, 0);
            remaining -= got;
        }
        ASSERT_TRUE(window.Text() == std::string_view(input).substr(windowFrom, static_cast<size_t>(window.Length())));
        ASSERT_TRUE(window.Kept() == std::string_view(input).substr(keptFrom, windowFrom - keptFrom)) << "pass " << pass;
        const int64_t count = std::min<int64_t>(window.Length(), static_cast<int64_t>(1 + pass * 7919 % 30000));
        window.Keep(count);
        windowFrom += static_cast<size_t>(count);
    }
    EXPECT_TRUE(window.Kept() == std::string_view(input).substr(keptFrom));
    // Nothing may be dropped between the kept characters and the window.
    EXPECT_THROW(window.Drop(0), platform::Failure);
    EXPECT_THROW(window.ForgetKept(window.Kept().size() + 1), platform::Failure);
    window.ForgetKept(window.Kept().size());
    EXPECT_EQ(window.Kept(), "");
    window.Drop(0);
}

// Reading with more kept than the buffer has room for is refused.
TEST(MultipartWindow, ReadingWithTooMuchKeptIsRefused) {
    const MemoryFile file(std::string(2 * static_cast<size_t>(cgi::kKeptRoom), 'k'));
    platform::SetReadSizeCap(0);
    cgi::MultipartWindow window;
    window.Reset();
    while (window.Kept().size() <= static_cast<size_t>(cgi::kKeptRoom)) {
        ASSERT_GT(window.ReadOnce(file.handle(), cgi::kWindowSize - window.Length()), 0);
        window.Keep(window.Length());
    }
    EXPECT_THROW(window.ReadOnce(file.handle(), 1), platform::Failure);
}

} // namespace

namespace {

// Fills `window` with `text` (at most the window's size).
void LoadWindow(cgi::MultipartWindow& window, const std::string& text) {
    window.Reset();
    platform::SetReadSizeCap(0);
    if (text.empty()) return;
    const MemoryFile input(text);
    window.ReadOnce(input.handle(), static_cast<int32_t>(text.size()));
}

int32_t Expected(const std::string& text, const std::string& needle) {
    if (text.empty()) return 0;
    const size_t at = text.find(needle);
    return at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
}

// The delimiter search against the plain one, on texts made of the few
// characters that make a search work hardest, including texts built so that
// the candidate filter gives way to the Boyer-Moore search half way.
TEST(MultipartWindow, DelimiterSearchAgreesWithAPlainSearch) {
    std::mt19937 generator(11);
    const std::string alphabet = "-a\r\n";
    for (int round = 0; round < 300; ++round) {
        const size_t needleSize = 1 + generator() % 80;
        std::string needle;
        for (size_t i = 0; i < needleSize; ++i) needle += alphabet[generator() % (round % 2 == 0 ? 2 : 4)];
        std::string text;
        const size_t textSize = generator() % 30001;
        while (text.size() < textSize) {
            // pieces of the needle with one character changed, runs of one character, or the needle itself, rarely
            const auto kind = generator() % 100;
            if (kind < 60) {
                std::string piece = needle.substr(0, 1 + generator() % needle.size());
                piece[generator() % piece.size()] = alphabet[generator() % 4];
                text += piece;
            } else if (kind < 99) {
                text += std::string(1 + generator() % 200, alphabet[generator() % 4]);
            } else {
                text += needle;
            }
        }
        text.resize(textSize);
        cgi::MultipartWindow window;
        LoadWindow(window, text);
        ASSERT_EQ(window.FindDelimiter(needle), Expected(text, needle)) << "round " << round;
        // The search of builds without a faster one agrees as well, and so
        // does that of processors without the widest steps.
        if (needle.size() >= 2) {
            ASSERT_EQ(cgi::DelimiterSearch(needle).FindOneByOne(text), text.find(needle)) << "round " << round;
            ASSERT_EQ(cgi::DelimiterSearch(needle).FindNarrow(text), text.find(needle)) << "round " << round;
        }
    }

    // A boundary of dashes and data of long dash runs: every position is a candidate.
    const std::string dashes(72, '-');
    std::string runs;
    while (runs.size() < 29000) runs += std::string(71, '-') + "x";
    for (const std::string& tail : {std::string(), dashes, "x" + dashes + "y"}) {
        const std::string text = runs + tail;
        cgi::MultipartWindow window;
        LoadWindow(window, text);
        EXPECT_EQ(window.FindDelimiter(dashes), Expected(text, dashes));
        EXPECT_EQ(cgi::DelimiterSearch(dashes).FindOneByOne(text), text.find(dashes));
        EXPECT_EQ(cgi::DelimiterSearch(dashes).FindNarrow(text), text.find(dashes));
    }
}

// A boundary of dashes but for one letter, and data of near-delimiters and
// dash runs: almost every position is worth a second look.
TEST_F(MultipartTest, BoundaryOfDashesWithDataOfDashRuns) {
    const std::string boundary = "z" + std::string(69, '-');
    contentType_ = "multipart/form-data; boundary=" + boundary;
    std::string data;
    while (data.size() < 100000) data += "\r\n--z" + std::string(68, '-') + "x" + std::string(data.size() % 90, '-');
    Decode(Body({{"f", "dashes.bin", {}, data}, {"after", {}, {}, "ok"}}, boundary), 4096);
    ASSERT_EQ(cgi::FileFields.Count(), 1);
    EXPECT_TRUE(Uploaded(1) == data);
    EXPECT_EQ(cgi::GetSmallField("after"), "ok");
}

} // namespace

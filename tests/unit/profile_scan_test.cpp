// The streaming scan against the document: for the bytes of every profile
// case, whatever size the blocks come in, the scan finds what the document
// finds, at the same offsets, and places a new key where the document's
// write plan does.
#include "platform/errors.h"
#include "platform/profile_document.h"
#include "platform/profile_scan.h"
#include "profile_cases.h"
#include "tests/support/profile_scan_agreement.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform::ini;
using namespace std::string_literals;

struct Request {
    std::string section;
    std::vector<std::string> keys;
};

// The files of the read and write cases, each with the section and keys its case names.
struct CaseFile {
    std::string what;
    std::string bytes;
    Request request;
};

std::vector<CaseFile> CaseFiles() {
    std::vector<CaseFile> files;
    for (const profile_cases::ReadCase& c : profile_cases::ReadCases())
        files.push_back({c.what, c.file, {c.section, {c.key}}});
    for (const profile_cases::WriteCase& c : profile_cases::WriteCases()) {
        Request request{c.section, {}};
        for (const auto& [key, value] : c.keys) request.keys.push_back(key);
        files.push_back({c.what, c.before == "<none>" ? "" : c.before, request});
    }
    // Lines longer than a block, names that share their first bytes, blanks
    // before a '[' that run over a block's end.
    const std::string blanks(40, ' ');
    files.push_back({"long lines", "[s]\r\n" + std::string(300, 'x') + "\r\nk" + blanks + "=" + blanks + "\"" +
                                       std::string(300, 'v') + "\"" + blanks + "\r\n[" + blanks + "t" + blanks + "]" +
                                       blanks + "\r\nk=" + std::string(200, 'w'),
                     {"t", {"k"}}});
    files.push_back({"blanks before headers", "k=0\r\n" + blanks + "[s]\r\nk=1\r\nx" + blanks + "[t]\r\n" + blanks +
                                                  "\t[t]" + blanks + "\nk=2\n",
                     {"t", {"k"}}});
    files.push_back({"names sharing their start",
                     "[USER=u1]\r\nk=1\r\n[USER=u10]x]\r\nk=2\r\n[ USER=u10 \0]\r\nk=3\r\n[user=U100]\r\nk=4\r\n"
                     "[USER=u10]\r\nk=5\r\nkk=6\r\nk\r\n[USER=u10]\r\nk=7\r\n"s,
                     {"USER=u10", {"k", "kk", "K"}}});
    files.push_back({"keys sharing their start", "[s]\r\nkey2=1\r\nkeyy=2\r\nke=3\r\n  key  =  4  \r\nkey=5\r\n",
                     {"s", {"key", "ke", "key2", "k"}}});
    return files;
}

SectionScan Scan(const std::string& bytes, const Request& request, size_t step, size_t valueLimit = SIZE_MAX) {
    std::vector<std::string_view> keys;
    for (const std::string& key : request.keys) keys.push_back(StripBlanks(key));
    TextSource source(bytes, step);
    ScanRequest scanRequest{StripBlanks(request.section), keys};
    scanRequest.valueLimit = valueLimit;
    scanRequest.blockSize = step;
    return ScanSection(source, scanRequest);
}

TEST(ProfileScan, FindsWhatTheDocumentFindsWhereverTheBlocksEnd) {
    for (const CaseFile& file : CaseFiles()) {
        std::vector<Request> requests{file.request};
        // Every other section of the file too, and the nameless one.
        const Document document{std::string(file.bytes)};
        for (const Section& section : document.Sections()) requests.push_back({std::string(section.name), file.request.keys});
        for (Request& request : requests) request.keys.push_back(std::string(testing_support::kAbsentKey));
        // Blocks of every size up to the file's: a block ends at every position of each line,
        // line break, header and byte-order mark.
        for (size_t step = 1; step <= file.bytes.size() + 1; ++step)
            for (const Request& request : requests)
                EXPECT_EQ(testing_support::ScanDisagreement(file.bytes, request.section, request.keys, step), "")
                    << file.what << ", section \"" << request.section << "\", blocks of " << step;
    }
}

TEST(ProfileScan, ReadsTheSectionNamesTheDocumentHoldsWhereverTheBlocksEnd) {
    std::vector<CaseFile> files = CaseFiles();
    files.push_back({"one name in several cases", "[USER=bob]\r\n[x]\r\n[user=BOB]\r\n[ USER=Bob ]\r\n[USER=bo]\r\n", {}});
    files.push_back({"nothing but headers", "\xEF\xBB\xBF[a]\r[b]\n[c]\r\n[d]", {}});
    files.push_back({"a header without a name is the part above the first one", "k=1\r\n[a]\r\n[ ]\r\n[]x]\r\n[b]\r\n", {}});
    for (const CaseFile& file : files)
        for (size_t step = 1; step <= file.bytes.size() + 1; ++step)
            EXPECT_EQ(testing_support::NamesDisagreement(file.bytes, step), "") << file.what << ", blocks of " << step;
}

TEST(ProfileScan, AReadAnswersTheSameFromTheFirstBytesOfAValue) {
    const size_t rooms[] = {0, 1, 2, 3, 127};
    for (const profile_cases::ReadCase& c : profile_cases::ReadCases()) {
        for (const size_t room : rooms) {
            for (const size_t step : {size_t{1}, size_t{1} << 20}) {
                const SectionScan scan = Scan(c.file, {c.section, {c.key}}, step, room + 1);
                const KeyScan& key = scan.keys.front();
                const std::string answer = key.found && key.hasEquals ? ReadAnswer(key, room) : "<default>";
                const std::string expected = c.expected == "<default>" ? c.expected : c.expected.substr(0, room);
                EXPECT_EQ(answer, expected) << c.what << ", room " << room << ", blocks of " << step;
                EXPECT_LE(key.value.size(), room + 1) << c.what;
            }
        }
    }
}

// Hands out its text, and fails when asked for more after `limit` bytes.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::string_view text, size_t limit) : text_(text), limit_(limit) {}
    size_t Read(char* buffer, size_t capacity) override {
        if (given_ >= limit_) platform::Raise(platform::ERR_DEVICE_IO);
        TextSource rest(text_.substr(given_, limit_ - given_), 4);
        const size_t got = rest.Read(buffer, capacity);
        given_ += got;
        return got;
    }

private:
    std::string_view text_;
    size_t limit_;
    size_t given_ = 0;
};

TEST(ProfileScan, StopsWhereTheAnswerIsKnown) {
    const std::string head = "[a]\r\nk=1\r\n[b]\r\nk=2\r\n";
    const std::string file = head + "[a]\r\nk=3\r\n[c]\r\nk=4\r\n";
    const std::vector<std::string_view> keys{"k"};
    // The section ends at the next header: nothing after it is read.
    FailingSource source(file, head.size());
    const SectionScan scan = ScanSection(source, {"a", keys, SIZE_MAX, 16});
    EXPECT_TRUE(scan.found);
    EXPECT_EQ(scan.keys.front().value, "1");
    EXPECT_FALSE(scan.reachedEnd);
    // A section further on, or none, needs the rest: the failure to read it is the scan's.
    for (const std::string_view section : {"c", "d"}) {
        FailingSource failing(file, head.size());
        EXPECT_THROW(ScanSection(failing, {section, keys, SIZE_MAX, 16}), platform::Failure) << section;
    }
}

} // namespace

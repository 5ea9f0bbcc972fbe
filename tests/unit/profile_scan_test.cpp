// The header walk against the grammar read line by line: for the bytes of
// every profile case, whatever size the blocks come in, the walk finds the
// header lines a plain line-by-line reading finds, at the same offsets, and
// the section names; a section read alone reads no further than its end.
#include "platform/errors.h"
#include "profile/bytes.h"
#include "profile/section_read.h"
#include "profile_cases.h"
#include "tests/support/profile_scan_agreement.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace profile;
using namespace std::string_literals;

// The files of the read and write cases, and a few of their own.
struct CaseFile {
    std::string what;
    std::string bytes;
};

std::vector<CaseFile> CaseFiles() {
    std::vector<CaseFile> files;
    for (const profile_cases::ReadCase& c : profile_cases::ReadCases())
        files.push_back({c.what, c.file});
    for (const profile_cases::WriteCase& c : profile_cases::WriteCases()) files.push_back({c.what, c.before == "<none>" ? "" : c.before});
    // Lines longer than a block, names that share their first bytes, blanks
    // before a '[' that run over a block's end.
    const std::string blanks(40, ' ');
    files.push_back({"long lines", "[s]\r\n" + std::string(300, 'x') + "\r\nk" + blanks + "=" + blanks + "\"" +
                                       std::string(300, 'v') + "\"" + blanks + "\r\n[" + blanks + "t" + blanks + "]" +
                                       blanks + "\r\nk=" + std::string(200, 'w')});
    files.push_back({"blanks before headers", "k=0\r\n" + blanks + "[s]\r\nk=1\r\nx" + blanks + "[t]\r\n" + blanks +
                                                  "\t[t]" + blanks + "\nk=2\n"});
    files.push_back({"names sharing their start",
                     "[USER=u1]\r\nk=1\r\n[USER=u10]x]\r\nk=2\r\n[ USER=u10 \0]\r\nk=3\r\n[user=U100]\r\nk=4\r\n"
                     "[USER=u10]\r\nk=5\r\nkk=6\r\nk\r\n[USER=u10]\r\nk=7\r\n"s});
    files.push_back({"keys sharing their start", "[s]\r\nkey2=1\r\nkeyy=2\r\nke=3\r\n  key  =  4  \r\nkey=5\r\n"});
    return files;
}

TEST(ProfileScan, FindsTheHeadersTheLinesHoldWhereverTheBlocksEnd) {
    std::vector<CaseFile> files = CaseFiles();
    files.push_back({"a CR at the end of every block", "[a]\r[b]\r\n[c]\r\r[d]\r"});
    files.push_back({"nothing but a byte-order mark", "\xEF\xBB\xBF"});
    // Blocks of every size up to the file's: a block ends at every position of each line,
    // line break, header and byte-order mark.
    for (const CaseFile& file : files)
        for (size_t step = 1; step <= file.bytes.size() + 1; ++step)
            EXPECT_EQ(testing_support::HeaderDisagreement(file.bytes, step), "") << file.what << ", blocks of " << step;
}

TEST(ProfileScan, ReadsTheSectionNamesTheLinesHoldWhereverTheBlocksEnd) {
    std::vector<CaseFile> files = CaseFiles();
    files.push_back({"one name in several cases", "[USER=bob]\r\n[x]\r\n[user=BOB]\r\n[ USER=Bob ]\r\n[USER=bo]\r\n"});
    files.push_back({"nothing but headers", "\xEF\xBB\xBF[a]\r[b]\n[c]\r\n[d]"});
    files.push_back({"a header without a name is the part above the first one", "k=1\r\n[a]\r\n[ ]\r\n[]x]\r\n[b]\r\n"});
    for (const CaseFile& file : files)
        for (size_t step = 1; step <= file.bytes.size() + 1; ++step)
            EXPECT_EQ(testing_support::NamesDisagreement(file.bytes, step), "") << file.what << ", blocks of " << step;
}

// Hands out its bytes, and fails when asked for any after `limit`.
class FailingBytes final : public RandomAccessBytes {
public:
    FailingBytes(std::string_view bytes, uint64_t limit) : bytes_(bytes), limit_(limit) {}
    size_t ReadAt(uint64_t offset, char* buffer, size_t count) override {
        if (offset + count > limit_ && offset < bytes_.size()) platform::Raise(platform::ERR_DEVICE_IO);
        return MemoryBytes(bytes_).ReadAt(offset, buffer, count);
    }

private:
    std::string_view bytes_;
    uint64_t limit_;
};

TEST(ProfileScan, ASectionIsReadNoFurtherThanItsEnd) {
    // The section ends at the next header: nothing after the block that holds it is read.
    const std::string head = "[a]\r\nk=1\r\n[b]\r\nk=2\r\n" + std::string(kBlockSize, ';') + "\r\n";
    const std::string file = head + "[a]\r\nk=3\r\n[c]\r\nk=4\r\n" + std::string(kBlockSize, ';');
    FailingBytes bytes(file, kBlockSize);
    const std::unique_ptr<Document> section = ReadSectionAlone(bytes, file.size(), "a");
    EXPECT_EQ(section->FindKey(*section->FindSection("a"), "k")->value, "1");
    // A section further on, or none, needs the rest: the failure to read it is the read's.
    for (const std::string_view name : {"c", "d"}) {
        FailingBytes failing(file, kBlockSize);
        EXPECT_THROW(ReadSectionAlone(failing, file.size(), name), platform::Failure) << name;
    }
}

} // namespace

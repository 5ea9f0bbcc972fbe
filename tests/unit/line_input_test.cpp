// LineInput's line ends, including those that straddle its 64 KiB read-ahead.
#include "platform/file_slots.h"
#include "tests/support/process_runner.h"
#include "tests/support/scoped_drives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::string& content) {
    const testing_support::ScopedDrives drives;
    drives.Write("c/lines.txt", content);
    const int16_t slot = platform::FreeFile();
    platform::OpenForInput(slot, "C:\\lines.txt");
    std::vector<std::string> lines;
    std::string line;
    while (platform::LineInput(slot, line)) lines.push_back(line);
    EXPECT_FALSE(platform::LineInput(slot, line)); // stays at the end
    platform::CloseSlot(slot);
    return lines;
}

TEST(LineInput, EveryKindOfLineEnd) {
    using Lines = std::vector<std::string>;
    constexpr size_t kBuffer = 1 << 16;
    const std::string fill(kBuffer - 1, 'x'); // puts the next byte at the end of the first read-ahead
    const struct {
        std::string content;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\rb\n\nc", {"a", "", "b", "", "c"}},
        {"a\r\n\r\n\nb", {"a", "", "", "b"}},
        {"\r\n", {""}},
        {"abc", {"abc"}},
        {"a\n\rb", {"a", "", "b"}},
        {std::string("a\0\xff\r\n", 5), {std::string("a\0\xff", 3)}}, // bytes kept as they are
        {fill + "\r\nnext", {fill, "next"}},
        {fill + "\rnext", {fill, "next"}},
        {fill + "\nnext", {fill, "next"}},
        {std::string(3 * kBuffer + 5, 'y') + "\r\nz", {std::string(3 * kBuffer + 5, 'y'), "z"}},
        {std::string(100000, 'x') + "\r\ny", {std::string(100000, 'x'), "y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadLines(c.content), c.lines) << c.content.size() << " bytes";
}

// The read-ahead of a small file is sized to the file: a slot must still read
// a file that grew after it was opened, and a slot used again must grow its
// buffer for a larger file and for output.
TEST(LineInput, SlotBufferFollowsTheFile) {
    const testing_support::ScopedDrives drives;
    const std::string small = drives.Write("c/small.txt", "one\r\n");
    const std::string big(3 * (1 << 16) + 5, 'y');
    drives.Write("c/big.txt", big + "\r\nz");
    const int16_t slot = platform::FreeFile();
    std::string line;

    platform::OpenForInput(slot, "C:\\small.txt");
    testing_support::WriteTextFile(small, "one\r\ntwo, written after the open\r\n");
    ASSERT_TRUE(platform::LineInput(slot, line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(platform::LineInput(slot, line));
    EXPECT_EQ(line, "two, written after the open");
    EXPECT_FALSE(platform::LineInput(slot, line));
    platform::CloseSlot(slot);

    platform::OpenForInput(slot, "C:\\big.txt");
    ASSERT_TRUE(platform::LineInput(slot, line));
    EXPECT_EQ(line, big);
    ASSERT_TRUE(platform::LineInput(slot, line));
    EXPECT_EQ(line, "z");
    platform::CloseSlot(slot);

    const int16_t other = 2;
    platform::OpenForInput(other, "C:\\small.txt");
    platform::CloseSlot(other);
    platform::OpenForOutput(other, "C:\\out.txt");
    const std::string medium(1000, 'w');
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        platform::PrintLine(other, medium);
        expected += medium + "\r\n";
    }
    platform::CloseSlot(other);
    EXPECT_EQ(testing_support::ReadTextFile(drives.root() + "/c/out.txt"), expected);
}

} // namespace

// LineInput's line ends, including those that straddle its 64 KiB read-ahead.
#include "platform/file_slots.h"
#include "tests/support/process_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::string& content) {
    testing_support::TempFolder folder;
    testing_support::MakeFolders(folder.path() + "/c");
    testing_support::WriteTextFile(folder.path() + "/c/lines.txt", content);
    ::setenv("MORVANE_ROOT", folder.path().c_str(), 1);
    const int16_t slot = platform::FreeFile();
    platform::OpenForInput(slot, "C:\\lines.txt");
    std::vector<std::string> lines;
    std::string line;
    while (platform::LineInput(slot, line)) lines.push_back(line);
    platform::CloseSlot(slot);
    ::unsetenv("MORVANE_ROOT");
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
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {fill + "\r\nnext", {fill, "next"}},
        {fill + "\rnext", {fill, "next"}},
        {fill + "\nnext", {fill, "next"}},
        {std::string(3 * kBuffer + 5, 'y') + "\r\nz", {std::string(3 * kBuffer + 5, 'y'), "z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadLines(c.content), c.lines) << c.content.size() << " bytes";
}

} // namespace

#include "tests/support/process_runner.h"

#include <gtest/gtest.h>

using testing_support::ProcessRequest;
using testing_support::RunProcess;

TEST(RequestSpine, HeadGetsUnhandledMethod) {
    const auto result = RunProcess(ProcessRequest{MORVANE_EXE, {}, {"REQUEST_METHOD=HEAD"}, ""});
    EXPECT_EQ(result.out, "Content-type: text/html\r\n\r\nUnhandled method\r\n");
}
